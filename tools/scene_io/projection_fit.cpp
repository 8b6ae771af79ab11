// projection_fit.cpp -- least squares for the projections that are linear in
// the position (planar, cubic: one line per axis), a shrinking pattern search
// over the centre for the angular ones (cylindrical, spherical), all scored
// through the engine's Get_UV so the numbers are what the engine will draw.
#include "tools/scene_io/projection_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/BRN/BRN.h"

namespace {
const char* const kPlanar = "Planar Image Map";
const char* const kCylindrical = "Cylindrical Image Map";
const char* const kSpherical = "Spherical Image Map";
const char* const kCubic = "Cubic Image Map";

struct Line {
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
  void Add(double x, double y) {
    sx += x, sy += y, sxx += x * x, sxy += x * y, n += 1;
  }
  // y = a x + b; false when x hardly varies (the axis runs across the faces).
  bool Solve(double* a, double* b) const {
    if (n < 2) return false;
    double vx = sxx - sx * sx / n, cxy = sxy - sx * sy / n;
    if (vx <= 1e-12 * std::fmax(1.0, sxx)) return false;
    *a = cxy / vx;
    // A slope of nothing would be an infinite size: a very large one keeps
    // the coordinates constant to within float precision.
    if (std::fabs(*a) < 1e-6) *a = *a < 0 ? -1e-6 : 1e-6;
    *b = (sy - *a * sx) / n;
    return true;
  }
};

// u = (p - c) / s + 0.5 from the line u = a p + b.
void FromRising(double a, double b, float* s, float* c) {
  *s = float(1 / a);
  *c = float((0.5 - b) / a);
}
// v = -(p - c) / s + 0.5 from the line v = a p + b.
void FromFalling(double a, double b, float* s, float* c) {
  *s = float(-1 / a);
  *c = float((b - 0.5) * double(*s));
}

BrnMat AsMaterial(const ProjectionFit& p) {
  BrnMat m{};
  m.Projection = const_cast<char*>(p.projection);
  m.TexFlags = p.flags;
  for (int i = 0; i < 3; ++i) {
    m.TexSize[i] = p.size[i];
    m.TexCentre[i] = p.centre[i];
  }
  return m;
}

double FaceError(const FitFace& f, const BrnMat& m) {
  Vertex v[3] = {};
  for (int i = 0; i < 3; ++i) v[i].Pos = Vector{f.c[i].pos[0], f.c[i].pos[1], f.c[i].pos[2]};
  Face face{};
  face.A = &v[0], face.B = &v[1], face.C = &v[2];
  double du[3], dv[3];
  for (int i = 0; i < 3; ++i) {
    Get_UV(&face, &v[i], &m);
    du[i] = double(v[i].U) / 256.0 - f.c[i].u;
    dv[i] = double(v[i].V) / 256.0 - f.c[i].v;
  }
  double ku = std::round((du[0] + du[1] + du[2]) / 3), kv = std::round((dv[0] + dv[1] + dv[2]) / 3);
  double e = 0;
  for (int i = 0; i < 3; ++i) e += std::fabs(du[i] - ku) + std::fabs(dv[i] - kv);
  return e / 6 * 256.0;
}

// Faces spread evenly over the mesh: the search scores candidates on these.
std::vector<FitFace> Sample(const std::vector<FitFace>& faces, size_t most) {
  if (faces.size() <= most) return faces;
  std::vector<FitFace> s;
  for (size_t i = 0; i < most; ++i) s.push_back(faces[i * faces.size() / most]);
  return s;
}

ProjectionFit Planar(const std::vector<FitFace>& faces, uint16_t flags, bool* ok) {
  ProjectionFit p;
  p.projection = kPlanar;
  p.flags = flags;
  const int uAxis = (flags & 1) ? 2 : 0, vAxis = (flags & 2) ? 2 : 1;
  Line lu, lv;
  for (const FitFace& f : faces) {
    for (const FitCorner& c : f.c) {
      lu.Add(c.pos[uAxis], c.u);
      lv.Add(c.pos[vAxis], c.v);
    }
  }
  double a, b;
  *ok = lu.Solve(&a, &b);
  if (*ok) FromRising(a, b, &p.size[uAxis], &p.centre[uAxis]);
  *ok = *ok && lv.Solve(&a, &b);
  if (*ok) FromFalling(a, b, &p.size[vAxis], &p.centre[vAxis]);
  return p;
}

// The side the engine picks for a face: the largest part of its normal,
// ties going to z, exactly as Get_UV decides.
int CubicSide(const FitFace& f) {
  double ab[3], ac[3];
  for (int i = 0; i < 3; ++i) {
    ab[i] = double(f.c[1].pos[i]) - f.c[0].pos[i];
    ac[i] = double(f.c[2].pos[i]) - f.c[0].pos[i];
  }
  double nx = std::fabs(ab[1] * ac[2] - ab[2] * ac[1]), ny = std::fabs(ab[2] * ac[0] - ab[0] * ac[2]),
         nz = std::fabs(ab[0] * ac[1] - ab[1] * ac[0]);
  if (nx > ny && nx > nz) return 0;
  if (ny > nx && ny > nz) return 1;
  return 2;
}

ProjectionFit Cubic(const std::vector<FitFace>& faces) {
  ProjectionFit p;
  p.projection = kCubic;
  // x is read as u on the y and z sides, y as v on the x and z sides, z as
  // u on the x side and as v (falling) on the y side.
  Line lx, ly, lz;
  for (const FitFace& f : faces) {
    int side = CubicSide(f);
    for (const FitCorner& c : f.c) {
      if (side != 0) lx.Add(c.pos[0], c.u);
      if (side != 1) ly.Add(c.pos[1], c.v);
      if (side == 0) lz.Add(c.pos[2], c.u);
      if (side == 1) lz.Add(c.pos[2], 1 - c.v);
    }
  }
  double a, b;
  if (lx.Solve(&a, &b)) FromRising(a, b, &p.size[0], &p.centre[0]);
  if (ly.Solve(&a, &b)) FromFalling(a, b, &p.size[1], &p.centre[1]);
  if (lz.Solve(&a, &b)) FromRising(a, b, &p.size[2], &p.centre[2]);
  return p;
}

// Cylindrical or spherical about `axis`: the centre is searched, the
// cylinder's length along its axis follows from a line.
ProjectionFit Angular(const std::vector<FitFace>& faces, const std::vector<FitFace>& sample, const char* kind,
                      int axis) {
  ProjectionFit p;
  p.projection = kind;
  p.flags = uint16_t(axis == 0 ? 1 : (axis == 1 ? 2 : 0));
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const FitFace& f : faces) {
    for (const FitCorner& c : f.c) {
      for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], c.pos[i]), hi[i] = std::max(hi[i], c.pos[i]);
    }
  }
  for (int i = 0; i < 3; ++i) p.centre[i] = (lo[i] + hi[i]) / 2;
  const bool cylinder = kind == kCylindrical;
  auto fitLength = [&](ProjectionFit* q) {
    if (!cylinder) return;
    Line l;
    for (const FitFace& f : sample) {
      for (const FitCorner& c : f.c) l.Add(c.pos[axis], c.v);
    }
    double a, b;
    if (l.Solve(&a, &b)) FromFalling(a, b, &q->size[axis], &q->centre[axis]);
  };
  fitLength(&p);
  double best = Projection_Error(sample, p);
  double step = 0;
  for (int i = 0; i < 3; ++i) step = std::max(step, double(hi[i] - lo[i]) / 4);
  for (int round = 0; round < 60 && step > 1e-7; ++round) {
    bool moved = false;
    for (int i = 0; i < 3; ++i) {
      if (cylinder && i == axis) continue;  // the line sets it
      for (double dir : {-1.0, 1.0}) {
        ProjectionFit q = p;
        q.centre[i] = float(double(q.centre[i]) + dir * step);
        double e = Projection_Error(sample, q);
        if (e < best) {
          best = e;
          p = q;
          moved = true;
        }
      }
    }
    if (!moved) step /= 2;
  }
  return p;
}
}  // namespace

double Projection_Error(const std::vector<FitFace>& faces, const ProjectionFit& p, double* worst) {
  if (faces.empty()) return 0;
  BrnMat m = AsMaterial(p);
  double sum = 0, most = 0;
  for (const FitFace& f : faces) {
    double e = FaceError(f, m);
    sum += e;
    most = std::max(most, e);
  }
  if (worst) *worst = most;
  return sum / double(faces.size());
}

std::vector<ProjectionFit> Fit_Projections(const std::vector<FitFace>& all) {
  // Corners a file gave as infinities or not-numbers say nothing about a
  // projection (and would make every sum one).
  std::vector<FitFace> faces;
  for (const FitFace& f : all) {
    bool finite = true;
    for (const FitCorner& c : f.c) {
      finite = finite && std::isfinite(c.u) && std::isfinite(c.v) && std::fabs(c.u) < 1e6f && std::fabs(c.v) < 1e6f;
      for (float p : c.pos) finite = finite && std::isfinite(p) && std::fabs(p) < 1e15f;
    }
    if (finite) faces.push_back(f);
  }
  std::vector<ProjectionFit> fits;
  const std::vector<FitFace> sample = Sample(faces, 1500);
  for (uint16_t flags : {uint16_t(0), uint16_t(1), uint16_t(2)}) {
    bool ok;
    ProjectionFit p = Planar(faces, flags, &ok);
    if (ok) fits.push_back(p);
  }
  fits.push_back(Cubic(faces));
  for (const char* kind : {kCylindrical, kSpherical}) {
    for (int axis = 0; axis < 3; ++axis) fits.push_back(Angular(faces, sample, kind, axis));
  }
  for (ProjectionFit& p : fits) {
    p.error = Projection_Error(faces, p, &p.worst);
    if (!std::isfinite(p.error)) p.error = p.worst = 1e30;  // sorted last, never taken as fitting
  }
  std::stable_sort(fits.begin(), fits.end(),
                   [](const ProjectionFit& a, const ProjectionFit& b) { return a.error < b.error; });
  return fits;
}
