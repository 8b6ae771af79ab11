// scene_io_test.cpp -- the scene import's own arithmetic: key poses read
// back from matrices in the engine's conventions, projections fitted to
// coordinates the engine itself made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/BRN/BRN.h"
#include "engine/Math/Math.h"
#include "tools/scene_io/projection_fit.h"
#include "tools/scene_io/scene_io.h"

namespace {
// Degrees to radians, at about float precision, as every angle here goes to Euler_Angles as a
// float.
constexpr double kDeg = 0.017453292;

// ------------------------------------------------------------ key poses

TEST(SceneIoFrames, KeysReadBackFromTheirMatrices) {
  Init_Identities();
  // The cases are no turn, a general pose, large angles with unequal scales, a negative scale, and
  // pitch 90, where heading and bank turn about one axis.
  const KeyPose cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {{1, 2, 3}, {30, -20, 10}, {2, 2, 2}},
      {{-5, 0, 9}, {170, 80, -45}, {1, 3, 0.5}},
      {{0, 4, 0}, {-120, 10, 175}, {1, 1, -2}},  // a mirror
      {{0, 0, 0}, {10, 90, 0}, {1, 1, 1}},       // straight up: only h - b is defined
  };
  for (const KeyPose& k : cases) {
    SCOPED_TRACE(testing::Message() << "hpb " << k.hpb[0] << " " << k.hpb[1] << " " << k.hpb[2]);
    const Affine a = Affine_FromKey(k);
    // The same rows as the converter gives a mesh: Euler_Angles of
    // (-pitch, -heading, -bank), each row scaled.
    Matrix m;
    // Arguments go in the order pitch, heading, bank, each negated; row i is then scaled by
    // scale[i], and the check allows for float precision.
    Euler_Angles(m, float(-k.hpb[1] * kDeg), float(-k.hpb[0] * kDeg), float(-k.hpb[2] * kDeg));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], m[i][j] * k.scale[i], 2e-6);
    }
    // Starts at 1 so the check below fails if Key_FromAffine never writes the residual.
    double residual = 1;
    // k.hpb is given as the neighbour, so angles come back near their originals where several
    // would fit.
    const KeyPose back = Key_FromAffine(a, k.hpb, &residual);
    EXPECT_LT(residual, 1e-9);
    // Compared as matrices, not angles: at pitch 90 several angle sets give the same rows.
    const Affine b = Affine_FromKey(back);
    for (int i = 0; i < 3; ++i) {
      // j runs to 3 so the translation column is checked too.
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(b[i][j], a[i][j], 1e-9);
    }
  }
}

TEST(SceneIoFrames, AnglesStayNearTheirNeighbour) {
  // A turn past 180 degrees keeps counting instead of jumping back a turn.
  const KeyPose k{{0, 0, 0}, {190, 0, 0}, {1, 1, 1}};
  // With 185 as neighbour, 190 is kept; with no neighbour, the same turn comes back as 190 - 360 =
  // -170.
  const double near[3] = {185, 0, 0};
  const KeyPose back = Key_FromAffine(Affine_FromKey(k), near, nullptr);
  EXPECT_NEAR(back.hpb[0], 190, 1e-4);
  const KeyPose alone = Key_FromAffine(Affine_FromKey(k), nullptr, nullptr);
  EXPECT_NEAR(alone.hpb[0], -170, 1e-4);
}

TEST(SceneIoFrames, CameraAnglesFromItsRows) {
  Init_Identities();
  const double cases[][3] = {{0, 0, 0}, {45, -10, 0}, {-135, 30, 20}, {90, 0, -60}};
  for (const auto& hpb : cases) {
    // The converter's camera: Euler_Angles(pitch, heading, -bank).
    Matrix m;
    // Unlike the mesh rows, heading and pitch are not negated here; only bank is.
    Euler_Angles(m, float(hpb[1] * kDeg), float(hpb[0] * kDeg), float(-hpb[2] * kDeg));
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
    }
    double back[3];
    // Each case's own angles are the neighbour hint; the check allows 1e-3 degrees for the float
    // rows.
    Camera_AnglesFromRows(r[0], r[1], r[2], hpb, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], hpb[i], 1e-3) << hpb[0] << " " << hpb[1] << " " << hpb[2];
  }
}

// ------------------------------------------------------------ projections

uint32_t g_seed = 1;
// A linear congruential step shared by every caller: the top 24 bits over 2^24 give a float in [0,
// 1), and each draw depends on how many came before.
float Rand01() {
  g_seed = g_seed * 1664525u + 1013904223u;
  return float(g_seed >> 8) / float(1 << 24);
}

// Small triangles on a shape, with the coordinates the engine's Get_UV gives
// them under the projection `p`.
std::vector<FitFace> FacesOn(const char* shape, const ProjectionFit& p) {
  std::vector<FitFace> faces;
  // Only the projection fields are set; the rest of the material stays zeroed.
  BrnMat m{};
  m.Projection = const_cast<char*>(p.projection);
  m.TexFlags = p.flags;
  for (int i = 0; i < 3; ++i) m.TexSize[i] = p.size[i], m.TexCentre[i] = p.centre[i];
  for (int n = 0; n < 300; ++n) {
    float base[3];
    const std::string s = shape;
    // Sphere: radius 5 around (3, 1, -2), latitude b within 1.3 radians either side, short of the
    // poles. Cylinder: radius 5 about a vertical axis through x = 3, z = -2, height 1 + 4b. Both
    // centres match the angular cases' centre.
    if (s == "sphere" || s == "cylinder") {
      float a = Rand01() * 6.2831853f, b = (Rand01() - 0.5f) * 2.6f;
      base[0] = 3 + 5 * std::cos(a) * (s == "sphere" ? std::cos(b) : 1);
      base[2] = -2 + 5 * std::sin(a) * (s == "sphere" ? std::cos(b) : 1);
      base[1] = 1 + (s == "sphere" ? 5 * std::sin(b) : 4 * b);
    } else {
      // Box: any point in a cube of side 10 around the origin.
      for (float& v : base) v = (Rand01() - 0.5f) * 10;
    }
    Vertex v[3] = {};
    for (int k = 0; k < 3; ++k) {
      // Each corner lies within 0.2 of the base point on every axis, so each face stays small.
      v[k].Pos = Vector{base[0] + Rand01() * 0.2f, base[1] + Rand01() * 0.2f, base[2] + Rand01() * 0.2f};
    }
    Face f{};
    f.A = &v[0], f.B = &v[1], f.C = &v[2];
    FitFace ff;
    for (int k = 0; k < 3; ++k) {
      Get_UV(&f, &v[k], &m);
      // Get_UV's U and V are divided by 256 before they reach the fitter.
      ff.c[k] = FitCorner{{v[k].Pos.x, v[k].Pos.y, v[k].Pos.z}, v[k].U / 256, v[k].V / 256};
    }
    faces.push_back(ff);
  }
  return faces;
}

TEST(ProjectionFit, FindsTheProjectionThatMadeTheCoordinates) {
  struct Case {
    const char* shape;
    ProjectionFit truth;
  };
  // Builds a true projection; size and centre each take three values.
  auto fit = [](const char* proj, uint16_t flags, std::initializer_list<float> size, std::initializer_list<float> c) {
    ProjectionFit p;
    p.projection = proj;
    p.flags = flags;
    std::copy(size.begin(), size.end(), p.size);
    std::copy(c.begin(), c.end(), p.centre);
    return p;
  };
  // The planar map appears with flag values 0, 1 and 2, each with its own size and centre.
  const Case cases[] = {
      {"box", fit("Planar Image Map", 0, {4, -6, 1}, {1, 2, 0})},
      {"box", fit("Planar Image Map", 1, {1, 3, 8}, {0, -1, 2})},
      {"box", fit("Planar Image Map", 2, {5, 1, 2}, {2, 0, 1})},
      {"box", fit("Cubic Image Map", 0, {3, 4, 5}, {1, -1, 2})},
      {"cylinder", fit("Cylindrical Image Map", 2, {1, 8, 1}, {3, 1, -2})},
      {"sphere", fit("Spherical Image Map", 2, {1, 1, 1}, {3, 1, -2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.truth.projection) + " on a " + c.shape);
    std::vector<FitFace> faces = FacesOn(c.shape, c.truth);
    // The true projection must score near zero on its own faces before the search is judged.
    EXPECT_LT(Projection_Error(faces, c.truth), 1e-3);  // the measure itself
    std::vector<ProjectionFit> fits = Fit_Projections(faces);
    ASSERT_FALSE(fits.empty());
    EXPECT_STREQ(fits[0].projection, c.truth.projection);
    // Exact for the linear ones; the angular ones' centre is searched.
    EXPECT_LT(fits[0].error, std::string(c.shape) == "box" ? 0.05 : 1.0);
    // Fits come back ordered by rising error, best first.
    for (size_t i = 1; i < fits.size(); ++i) EXPECT_GE(fits[i].error, fits[0].error);
  }
}

TEST(ProjectionFit, ScrambledCoordinatesFitNothing) {
  ProjectionFit planar;
  planar.projection = "Planar Image Map";
  // Planar with default size and centre, used only to get box-shaped faces; their coordinates are
  // then replaced by random ones in [0, 1).
  std::vector<FitFace> faces = FacesOn("box", planar);
  for (FitFace& f : faces) {
    for (FitCorner& c : f.c) c.u = Rand01(), c.v = Rand01();
  }
  // Even the best fit's error stays above kFitLimit.
  EXPECT_GT(Fit_Projections(faces)[0].error, kFitLimit);
}

}  // namespace
