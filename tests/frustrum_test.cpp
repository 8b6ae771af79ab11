// The clipper: corners on the planes, whole rejection, piece counts, the
// values of new corners on the near and far planes, perspective-correct
// attributes after a near-then-left cut, SY order into the filler, and bad
// input that must never reach a filler outside the page.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/Frustrum/Frustrum.h"
#include "engine/VESA/VESA.h"

namespace {

constexpr float Foc = 160.0f, CX = 159.5f, CY = 119.5f;
constexpr float FarZ = 1000.0f;
const float NaN = std::numeric_limits<float>::quiet_NaN();

struct Call {
  Vertex v[3];
};
std::vector<Call> Calls;
void Record(Vertex* a, Vertex* b, Vertex* c) { Calls.push_back({{*a, *b, *c}}); }

void Page() {
  XRes = 320;
  YRes = 240;
  XRes_1 = 319;
  YRes_1 = 239;
  Frust_SetFar(FarZ);
  Calls.clear();
}

// A corner given in camera space, set up as the transform and the draw loop
// leave it: projected only beyond the near plane.
Vertex Cam(float x, float y, float z, float u = 0, float v = 0) {
  Vertex w{};
  w.TPos = {Foc * x + CX * z, CY * z - Foc * y, z};
  w.U = u;
  w.V = v;
  w.LR = u * 0.5f;
  w.LG = v * 0.5f;
  w.LB = 100.0f;
  if (z > 1.0f) {
    w.RZ = 1.0f / z;
    w.SX = w.TPos.x * w.RZ;
    w.SY = w.TPos.y * w.RZ;
  } else {
    w.RZ = w.SX = w.SY = NaN;  // the transform leaves them unset
  }
  w.UZ = w.U * w.RZ;
  w.VZ = w.V * w.RZ;
  return w;
}

// A corner given by its screen position and depth.
Vertex Scr(float sx, float sy, float z, float u = 0, float v = 0) {
  return Cam((sx - CX) * z / Foc, (CY - sy) * z / Foc, z, u, v);
}

void Clip(Vertex* a, Vertex* b, Vertex* c, SetupRoutine setup = Frust_Set_UV) {
  static Face f;
  f = Face{};
  f.A = a;
  f.B = b;
  f.C = c;
  f.Filler = Record;
  f.Setup = setup;
  DoFace = &f;
  Universal_Frustrum_Elite();
}

// Every piece: corners in ascending SY, on the page, finite.
void Check_Pieces() {
  for (const Call& c : Calls) {
    EXPECT_LE(c.v[0].SY, c.v[1].SY);
    EXPECT_LE(c.v[1].SY, c.v[2].SY);
    for (const Vertex& v : c.v) {
      ASSERT_TRUE(std::isfinite(v.SX) && std::isfinite(v.SY));
      EXPECT_GE(v.SX, 0.0f);
      EXPECT_LE(v.SX, 319.0f);
      EXPECT_GE(v.SY, 0.0f);
      EXPECT_LE(v.SY, 239.0f);
    }
  }
}

double Area(const Vertex* v) {
  return std::fabs(double(v[1].SX - v[0].SX) * (v[2].SY - v[0].SY) - double(v[2].SX - v[0].SX) * (v[1].SY - v[0].SY)) /
         2;
}

double Pieces_Area() {
  double s = 0;
  for (const Call& c : Calls) s += Area(c.v);
  return s;
}

// Area of a screen triangle inside the page rectangle, by cutting the polygon
// against the four edges (independent of the clipper's triangle splitting).
double Area_In_Page(const Vertex& a, const Vertex& b, const Vertex& c) {
  std::vector<std::pair<double, double>> poly = {{a.SX, a.SY}, {b.SX, b.SY}, {c.SX, c.SY}};
  auto cut = [&](auto inside, auto meet) {
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      auto p = poly[i], q = poly[(i + 1) % poly.size()];
      if (inside(p)) out.push_back(p);
      if (inside(p) != inside(q)) out.push_back(meet(p, q));
    }
    poly = out;
  };
  for (int axis = 0; axis < 2; ++axis) {
    for (double lim : {0.0, axis ? 239.0 : 319.0}) {
      bool low = lim == 0.0;
      auto get = [axis](std::pair<double, double> p) { return axis ? p.second : p.first; };
      cut([&](auto p) { return low ? get(p) >= lim : get(p) <= lim; },
          [&](auto p, auto q) {
            double t = (lim - get(p)) / (get(q) - get(p));
            return std::pair<double, double>{p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)};
          });
    }
  }
  double s = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    auto p = poly[i], q = poly[(i + 1) % poly.size()];
    s += p.first * q.second - q.first * p.second;
  }
  return std::fabs(s) / 2;
}

bool Same(const Vertex& a, const Vertex& b) {
  return a.SX == b.SX && a.SY == b.SY && a.RZ == b.RZ && a.UZ == b.UZ && a.VZ == b.VZ;
}

}  // namespace

TEST(Frustrum, CornerOnAPlaneKeepsTheTriangleWhole) {
  struct Case {
    const char* name;
    Vertex a;
  } cases[] = {
      {"far", Scr(150, 100, FarZ, 10, 20)}, {"near", Cam(0.1f, 0.2f, 1.0f, 10, 20)},
      {"left", Scr(0, 100, 40, 10, 20)},    {"right", Scr(319, 100, 40, 10, 20)},
      {"top", Scr(150, 0, 40, 10, 20)},     {"bottom", Scr(150, 239, 40, 10, 20)},
  };
  for (Case& c : cases) {
    Page();
    Vertex a = c.a, b = Scr(100, 60, 30, 1, 2), d = Scr(200, 150, 50, 3, 4);
    if (std::string(c.name) == "near") {
      // The transform marks it near and leaves it unprojected; the clipper
      // puts it onto the plane: SX = X, SY = Y, RZ = 1, UZ = U, VZ = V.
      b = Scr(10, 10, 30, 1, 2);
      d = Scr(300, 200, 5, 3, 4);
    }
    // Exactly on the plane, not a rounding hair off it.
    if (std::string(c.name) == "left") a.SX = 0.0f;
    if (std::string(c.name) == "right") a.SX = 319.0f;
    if (std::string(c.name) == "top") a.SY = 0.0f;
    if (std::string(c.name) == "bottom") a.SY = 239.0f;
    Vertex a0 = a, b0 = b, d0 = d;
    Clip(&a, &b, &d);
    ASSERT_EQ(Calls.size(), 1u) << c.name;
    Check_Pieces();
    if (std::string(c.name) == "near") {
      a0.SX = a0.TPos.x;
      a0.SY = a0.TPos.y;
      a0.RZ = 1.0f;
      a0.UZ = 10.0f;
      a0.VZ = 20.0f;
    }
    int found = 0;
    for (const Vertex& v : Calls[0].v) found += Same(v, a0) + Same(v, b0) * 2 + Same(v, d0) * 4;
    EXPECT_EQ(found, 7) << c.name;
  }
}

TEST(Frustrum, WhollyOutsideOnePlaneDrawsNothing) {
  struct Case {
    const char* name;
    Vertex a, b, c;
  } cases[] = {
      {"far", Scr(10, 10, 1500), Scr(300, 20, 1200), Scr(100, 200, 1001)},
      {"near", Cam(-5, 1, 0.5f), Cam(5, 1, -3), Cam(0, -3, 0.99f)},
      {"left", Scr(-1, 10, 5), Scr(-300, 20, 50), Scr(-0.01f, 300, 20)},
      {"right", Scr(319.5f, 10, 5), Scr(900, -20, 50), Scr(400, 300, 20)},
      {"top", Scr(-10, -1, 5), Scr(500, -20, 50), Scr(100, -0.01f, 20)},
      {"bottom", Scr(-10, 239.01f, 5), Scr(500, 260, 50), Scr(100, 1000, 20)},
  };
  for (Case& c : cases) {
    Page();
    Clip(&c.a, &c.b, &c.c);
    EXPECT_EQ(Calls.size(), 0u) << c.name;
  }
}

// One corner beyond a plane: two pieces; two beyond: one. The pieces cover
// exactly the part of the triangle inside the page.
TEST(Frustrum, PieceCountsPerPlane) {
  struct Case {
    const char* name;
    Vertex a, b, c;
    size_t pieces;
  } cases[] = {
      {"far 1", Scr(100, 50, 100), Scr(200, 60, 200), Scr(150, 180, 1500), 2},
      {"far 2", Scr(100, 50, 100), Scr(200, 60, 1200), Scr(150, 180, 1500), 1},
      // (the near cuts of these land on the page)
      {"near 1", Cam(0, 0, 0.5f), Scr(100, 60, 20), Scr(200, 180, 30), 2},
      {"near 2", Cam(0, 0, 0.5f), Cam(0.05f, 0.05f, -2), Scr(200, 130, 30), 1},
      {"left 1", Scr(-50, 100, 10), Scr(100, 60, 20), Scr(200, 180, 30), 2},
      {"left 2", Scr(-50, 100, 10), Scr(-10, 60, 20), Scr(200, 180, 30), 1},
      {"right 1", Scr(400, 100, 10), Scr(100, 60, 20), Scr(200, 180, 30), 2},
      {"right 2", Scr(400, 100, 10), Scr(330, 60, 20), Scr(200, 180, 30), 1},
      {"top 1", Scr(150, -40, 10), Scr(100, 60, 20), Scr(200, 180, 30), 2},
      {"top 2", Scr(150, -40, 10), Scr(100, -5, 20), Scr(200, 180, 30), 1},
      {"bottom 1", Scr(150, 300, 10), Scr(100, 60, 20), Scr(200, 180, 30), 2},
      {"bottom 2", Scr(150, 300, 10), Scr(100, 260, 20), Scr(200, 180, 30), 1},
  };
  for (Case& c : cases) {
    Page();
    const bool screen = c.name[0] != 'f' && c.name[0] != 'n';
    double want = screen ? Area_In_Page(c.a, c.b, c.c) : 0;
    Clip(&c.a, &c.b, &c.c);
    EXPECT_EQ(Calls.size(), c.pieces) << c.name;
    Check_Pieces();
    if (screen) { EXPECT_NEAR(Pieces_Area(), want, 1e-3 * want) << c.name; }
  }
}

// New corners on the far plane: Z = C_FZP, SX, SY from X, Y times 1 / C_FZP,
// and the carried values of the set (U, V with UZ = U / C_FZP, RZ = 1 / C_FZP;
// or the light intensities).
TEST(Frustrum, FarPlaneCorners) {
  struct Case {
    const char* name;
    SetupRoutine setup;
    bool uv, light;
  } cases[] = {{"UV", Frust_Set_UV, true, false}, {"L", Frust_Set_L, false, true}, {"UVL", Frust_Set_UVL, true, true}};
  for (const Case& c : cases) {
    Page();
    Vertex p = Scr(100, 50, 200, 10, 20), q = Scr(200, 60, 600, 30, 40), r = Scr(150, 180, 1600, 50, 90);
    F_VB[10] = F_VB[11] = Vertex{};
    Clip(&q, &r, &p, c.setup);  // any corner order
    ASSERT_EQ(Calls.size(), 2u) << c.name;
    Check_Pieces();
    const Vertex* ends[2][2] = {{&p, &r}, {&q, &r}};
    for (int k = 0; k < 2; ++k) {
      const Vertex &a = *ends[k][0], &b = *ends[k][1];
      const Vertex& o = F_VB[10 + k];
      float t = (FarZ - a.TPos.z) / (b.TPos.z - a.TPos.z);
      float X = (1 - t) * a.TPos.x + t * b.TPos.x, Y = (1 - t) * a.TPos.y + t * b.TPos.y;
      EXPECT_EQ(o.TPos.z, FarZ) << c.name;
      EXPECT_FLOAT_EQ(o.SX, X / FarZ) << c.name;
      EXPECT_FLOAT_EQ(o.SY, Y / FarZ) << c.name;
      if (c.uv) {
        float u = (1 - t) * a.U + t * b.U, v = (1 - t) * a.V + t * b.V;
        EXPECT_FLOAT_EQ(o.RZ, 1.0f / FarZ) << c.name;
        EXPECT_FLOAT_EQ(o.UZ, u / FarZ) << c.name;
        EXPECT_FLOAT_EQ(o.VZ, v / FarZ) << c.name;
      }
      if (c.light) {
        EXPECT_FLOAT_EQ(o.LR, (1 - t) * a.LR + t * b.LR) << c.name;
        EXPECT_FLOAT_EQ(o.LG, (1 - t) * a.LG + t * b.LG) << c.name;
        EXPECT_EQ(o.LB, 100.0f) << c.name;
      }
    }
  }
}

// A textured face crossing the near plane and then the left edge: first cut
// at Z = 1 (RZ = 1, UZ = U, VZ = V there), then in screen space. Every corner
// handed on must still be a point of the triangle with its own perspective
// values: unprojected through 1/RZ it lies on the triangle's plane and
// UZ/RZ, VZ/RZ are the texture coordinates of that point.
TEST(Frustrum, NearThenLeftCutOfATexturedFace) {
  Page();
  // Camera-space corners and a texture mapping u = 8x + 3, v = 5y + 2z.
  const Vector P3{-30, 2, 0.25f}, Q3{-40, -3, 30}, R3{20, 4, 50};
  auto uv = [](Vector p, float* u, float* v) {
    *u = 8 * p.x + 3;
    *v = 5 * p.y + 2 * p.z;
  };
  float u, v;
  uv(P3, &u, &v);
  Vertex p = Cam(P3.x, P3.y, P3.z, u, v);
  uv(Q3, &u, &v);
  Vertex q = Cam(Q3.x, Q3.y, Q3.z, u, v);
  uv(R3, &u, &v);
  Vertex r = Cam(R3.x, R3.y, R3.z, u, v);
  ASSERT_LT(q.SX, 0.0f);  // Q is also left of the page
  Clip(&p, &q, &r);
  ASSERT_FALSE(Calls.empty());
  Check_Pieces();

  // The near corners.
  for (int k = 0; k < 2; ++k) {
    const Vertex& o = F_VB[k];
    const Vertex& far = k == 0 ? q : r;
    float t = (p.TPos.z - 1) / (p.TPos.z - far.TPos.z);
    EXPECT_EQ(o.RZ, 1.0f);
    EXPECT_FLOAT_EQ(o.SX, (1 - t) * p.TPos.x + t * far.TPos.x);
    EXPECT_FLOAT_EQ(o.UZ, (1 - t) * p.U + t * far.U);
    EXPECT_FLOAT_EQ(o.VZ, (1 - t) * p.V + t * far.V);
  }
  auto sub = [](Vector a, Vector b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto dot = [](Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  Vector e1 = sub(Q3, P3), e2 = sub(R3, P3);
  Vector n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  float d = dot(n, P3), nl = std::sqrt(dot(n, n));
  bool on_left = false;
  for (const Call& c : Calls) {
    for (const Vertex& o : c.v) {
      float z = 1 / o.RZ;
      Vector w{(o.SX - CX) * z / Foc, (CY - o.SY) * z / Foc, z};
      EXPECT_NEAR(dot(n, w), d, 1e-3f * nl * z);
      uv(w, &u, &v);
      EXPECT_NEAR(o.UZ / o.RZ, u, 1e-3f * std::fabs(u) + 1e-2f);
      EXPECT_NEAR(o.VZ / o.RZ, v, 1e-3f * std::fabs(v) + 1e-2f);
      on_left |= o.SX == 0.0f;
    }
  }
  EXPECT_TRUE(on_left);
}

// Random triangles crossing every plane: the pieces always tile the part of
// the triangle inside the page, and arrive sorted by SY.
TEST(Frustrum, RandomScreenCutsTileThePage) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> xs(-400, 720), ys(-300, 540), zs(2, 900);
  int drawn = 0;
  for (int i = 0; i < 2000; ++i) {
    Page();
    Vertex a = Scr(xs(rng), ys(rng), zs(rng)), b = Scr(xs(rng), ys(rng), zs(rng)), c = Scr(xs(rng), ys(rng), zs(rng));
    double want = Area_In_Page(a, b, c);
    Clip(&a, &b, &c, Frust_Set_Flat);
    Check_Pieces();
    EXPECT_NEAR(Pieces_Area(), want, 1e-3 * want + 1e-2) << i;
    drawn += !Calls.empty();
  }
  EXPECT_GT(drawn, 500);
}

// NaN, infinities and huge values in any field the clipper reads: no piece
// with a corner off the page or a value that is not finite reaches a filler.
TEST(Frustrum, BadCornersNeverReachTheFillerOffThePage) {
  std::mt19937 rng(7);
  const float odd[] = {NaN,   std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       3e38f, -3e38f, 1e20f, -1e20f, 1.0f, 0.0f, -0.0f, 1e-30f, 319.0f, 239.0f};
  std::uniform_real_distribution<float> xs(-400, 720), ys(-300, 540), zs(-10, 1500);
  std::uniform_int_distribution<int> pick(0, std::size(odd) - 1), coin(0, 5);
  const SetupRoutine sets[] = {Frust_Set_Flat, Frust_Set_L, Frust_Set_UV, Frust_Set_UVL};
  size_t pieces = 0;
  for (int i = 0; i < 20000; ++i) {
    Page();
    Vertex v[3];
    for (Vertex& w : v) {
      w = Scr(xs(rng), ys(rng), zs(rng), xs(rng), ys(rng));
      float* fields[] = {&w.SX, &w.SY, &w.RZ, &w.UZ, &w.VZ, &w.TPos.x, &w.TPos.y, &w.TPos.z, &w.U, &w.V, &w.LR};
      for (float* f : fields) {
        if (coin(rng) == 0) *f = odd[pick(rng)];
      }
    }
    SetupRoutine set = sets[i % 4];
    Clip(&v[0], &v[1], &v[2], set);
    Check_Pieces();
    for (const Call& c : Calls) {
      for (const Vertex& w : c.v) {
        if (set == Frust_Set_UV || set == Frust_Set_UVL) {
          EXPECT_TRUE(std::isfinite(w.RZ) && std::isfinite(w.UZ) && std::isfinite(w.VZ));
        }
        if (set == Frust_Set_L || set == Frust_Set_UVL) { EXPECT_TRUE(std::isfinite(w.LR)); }
      }
    }
    pieces += Calls.size();
  }
  EXPECT_GT(pieces, 1000u);
}
