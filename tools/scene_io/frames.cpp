// frames.cpp -- poses between the two worlds: affine matrices, the engine's
// key angles read back from a matrix; and files written whole or not at all
// (through the tools' OutFile).

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/file_out.h"
#include "tools/scene_io/scene_io.h"

namespace {
// The converter's degrees-to-radians factor as the file format uses it
// (pi / 180 to the float's precision): angles read back must go through the
// same number or a full turn drifts.
constexpr double kDeg = 0.017453292;
constexpr double kPi = 3.14159265358979323846;

// Euler_Angles(m, A, B, C) of the engine, in doubles.
void EulerRows(double A, double B, double C, double r[3][3]) {
  double sA = std::sin(A), cA = std::cos(A), sB = std::sin(B), cB = std::cos(B), sC = std::sin(C), cC = std::cos(C);
  double m[3][3] = {{cB * cC + sA * sB * sC, cA * sC, sA * cB * sC - sB * cC},
                    {sA * sB * cC - cB * sC, cA * cC, sB * sC + sA * cB * cC},
                    {cA * sB, -sA, cA * cB}};
  std::memcpy(r, m, sizeof m);
}

// The two angle triples (A, B, C) whose Euler_Angles give the rotation r.
void EulerSolutions(const double r[3][3], double out[2][3]) {
  double s = std::fmax(-1.0, std::fmin(1.0, -r[2][1]));
  double A = std::asin(s);
  double B, C;
  if (std::fabs(std::cos(A)) > 1e-6) {
    B = std::atan2(r[2][0], r[2][2]);
    C = std::atan2(r[0][1], r[1][1]);
  } else {
    // Straight up or down: only B - C (or B + C) is defined; C takes none.
    C = 0;
    B = std::atan2(-r[0][2], r[0][0]);
  }
  out[0][0] = A, out[0][1] = B, out[0][2] = C;
  out[1][0] = kPi - A, out[1][1] = B + kPi, out[1][2] = C + kPi;
}

// Each angle (degrees) moved by whole turns to lie nearest its neighbour.
void Unwrap(double* deg, const double* near) {
  for (int i = 0; i < 3; ++i) {
    if (!near) {
      deg[i] = std::remainder(deg[i], 360.0);
    } else {
      deg[i] = near[i] + std::remainder(deg[i] - near[i], 360.0);
    }
  }
}

double Distance(const double* a, const double* b) {
  if (!b) return std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(a[2]);
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// The best of the two solutions as degrees, mapped by `toDeg`.
template <typename F>
void PickAngles(const double r[3][3], const double* near, double hpb[3], F toDeg) {
  double sol[2][3];
  EulerSolutions(r, sol);
  double best[3] = {0, 0, 0}, bestDist = 1e300;
  for (auto& s : sol) {
    double d[3];
    toDeg(s, d);
    Unwrap(d, near);
    double dist = Distance(d, near);
    if (dist < bestDist) {
      bestDist = dist;
      std::memcpy(best, d, sizeof best);
    }
  }
  std::memcpy(hpb, best, sizeof best);
}
}  // namespace

Affine Affine_Identity() {
  Affine a{};
  a[0][0] = a[1][1] = a[2][2] = 1;
  return a;
}

Affine Affine_Mul(const Affine& a, const Affine& b) {
  Affine r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double v = j == 3 ? a[i][3] : 0;
      for (int k = 0; k < 3; ++k) v += a[i][k] * b[k][j];
      r[i][j] = v;
    }
  }
  return r;
}

Affine Affine_Inverse(const Affine& a) {
  double c[3][3];
  c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  c[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  c[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  c[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  c[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  c[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  c[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  double det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
  // A node scaled to nothing has no inverse; its children are then placed
  // as if it were not scaled, rather than at infinity.
  if (std::fabs(det) < 1e-30) return Affine_Identity();
  Affine r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = c[i][j] / det;
  }
  for (int i = 0; i < 3; ++i) r[i][3] = -(r[i][0] * a[0][3] + r[i][1] * a[1][3] + r[i][2] * a[2][3]);
  return r;
}

Affine Affine_Mirror(const Affine& a) {
  // diag(1, 1, -1) . a . diag(1, 1, -1): the z row and the z column change
  // sign, their shared element twice.
  Affine r = a;
  for (int j = 0; j < 4; ++j) r[2][j] = -r[2][j];
  for (int i = 0; i < 3; ++i) r[i][2] = -r[i][2];
  return r;
}

KeyPose Key_FromAffine(const Affine& m, const double* nearHpb, double* residual) {
  KeyPose k{};
  double rows[3][3];
  for (int i = 0; i < 3; ++i) {
    double n = std::sqrt(m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
    k.scale[i] = n;
    for (int j = 0; j < 3; ++j) rows[i][j] = n > 0 ? m[i][j] / n : (i == j ? 1 : 0);
    k.pos[i] = m[i][3];
  }
  double det = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
               rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
               rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
  if (det < 0) {  // a mirror: the third scale carries it
    k.scale[2] = -k.scale[2];
    for (double& v : rows[2]) v = -v;
  }
  // Rows that are not at right angles (a scale along axes the rotation has
  // turned) cannot be one key: the nearest rotation is kept.
  for (int i = 1; i < 3; ++i) {
    for (int p = 0; p < i; ++p) {
      double d = rows[i][0] * rows[p][0] + rows[i][1] * rows[p][1] + rows[i][2] * rows[p][2];
      for (int j = 0; j < 3; ++j) rows[i][j] -= d * rows[p][j];
    }
    double n = std::sqrt(rows[i][0] * rows[i][0] + rows[i][1] * rows[i][1] + rows[i][2] * rows[i][2]);
    if (n > 0) {
      for (double& v : rows[i]) v /= n;
    }
  }
  PickAngles(rows, nearHpb, k.hpb, [](const double* s, double* d) {
    d[0] = -s[1] / kDeg;  // heading from B
    d[1] = -s[0] / kDeg;  // pitch from A
    d[2] = -s[2] / kDeg;  // bank from C
  });
  if (residual) {
    Affine back = Affine_FromKey(k);
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) worst = std::fmax(worst, std::fabs(back[i][j] - m[i][j]));
    }
    *residual = worst;
  }
  return k;
}

Affine Affine_FromKey(const KeyPose& k) {
  double r[3][3];
  EulerRows(-k.hpb[1] * kDeg, -k.hpb[0] * kDeg, -k.hpb[2] * kDeg, r);
  Affine a{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a[i][j] = r[i][j] * k.scale[i];
    a[i][3] = k.pos[i];
  }
  return a;
}

void Camera_AnglesFromRows(const double right[3], const double up[3], const double fwd[3], const double* nearHpb,
                           double hpb[3]) {
  double r[3][3];
  for (int j = 0; j < 3; ++j) r[0][j] = right[j], r[1][j] = up[j], r[2][j] = fwd[j];
  // The camera turns by Euler_Angles(pitch, heading, -bank).
  PickAngles(r, nearHpb, hpb, [](const double* s, double* d) {
    d[0] = s[1] / kDeg;
    d[1] = s[0] / kDeg;
    d[2] = -s[2] / kDeg;
  });
}

bool Write_Atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  OutFile f(path);
  if (f.ok() && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.file()) != bytes.size()) f.Fail(errno);
  return f.Commit(error);
}
