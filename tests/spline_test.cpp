// Key interpolation: tangents, Hermite values, easing, loops, the one-key
// step of scalar tracks.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Math/Spline.h"

namespace {
struct Track {
  std::vector<SplineKey> keys;
  KeyTrack t{};
  Track(std::initializer_list<std::pair<float, float>> frameValue, float tension = 0) {
    for (auto [f, v] : frameValue) {
      SplineKey k{};
      k.Frame = f;
      k.Val.x = k.Val.y = k.Val.z = k.Val.w = v;
      k.Tension = tension;
      keys.push_back(k);
    }
    t.NumKeys = uint32_t(keys.size());
    t.Keys = keys.data();
    Spline_Init_3D(&t);
  }
  float At(float f) {
    Vector v;
    Spline_Calc_3D(&t, f, &v);
    return v.x;
  }
};
}  // namespace

TEST(Spline, TwoKeys) {
  Track a({{0, 0}, {10, 10}});
  EXPECT_EQ(a.keys[0].DD.x, 10);
  EXPECT_EQ(a.keys[1].DS.x, 10);
  EXPECT_EQ(a.keys[0].DS.x, 0);  // never used, stays zero
  EXPECT_FLOAT_EQ(a.At(5), 5);
  Track b({{0, 0}, {10, 10}}, 1);  // tension 1: flat tangents
  EXPECT_EQ(b.keys[0].DD.x, 0);
  EXPECT_FLOAT_EQ(b.At(5), 5);
  EXPECT_FLOAT_EQ(b.At(2.5f), 1.5625f);
}

TEST(Spline, HoldsEmptyAndSingle) {
  Track a({{0, 0}, {10, 10}, {20, 4}});
  EXPECT_EQ(a.At(35), 4);  // beyond the last key: its value exactly
  Track one({{3, 7}});
  EXPECT_EQ(one.At(-100), 7);
  EXPECT_EQ(one.At(100), 7);
  KeyTrack empty{};
  Vector v{1, 1, 1};
  Spline_Calc_3D(&empty, 5, &v);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.z, 0);
  Quaternion q{};
  Spline_Calc_4D_Alt(&empty, 5, &q);
  EXPECT_EQ(q.w, 1);
  EXPECT_EQ(q.x, 0);
  float s = 9;
  Spline_Calc_1D(&empty, 5, &s);
  EXPECT_EQ(s, 0);
}

TEST(Spline, ThreeKeysAndUnevenSpacing) {
  // Evenly spaced, C = 0: the Kochanek-Bartels (Catmull-Rom at T = 0)
  // tangent of the middle key is half the sum of both differences.
  Track a({{0, 0}, {10, 10}, {20, 30}});
  EXPECT_FLOAT_EQ(a.keys[1].DS.x, 0.5f * 10 + 0.5f * 20);
  EXPECT_FLOAT_EQ(a.keys[1].DD.x, 0.5f * 10 + 0.5f * 20);
  // Uneven spacing: a = h = 1/4, o = 1/4, l = 3/4.
  Track b({{0, 0}, {10, 10}, {40, 40}});
  EXPECT_FLOAT_EQ(b.keys[1].DS.x, 0.25f * 10 + 0.25f * 30);
  EXPECT_FLOAT_EQ(b.keys[1].DD.x, 0.75f * 10 + 0.75f * 30);
  // First and last keys: 1.5 d + f (k2 - k0).
  float f = (0.25f - 10.0f / (2 * 20)) * 1 - 0.25f;
  EXPECT_FLOAT_EQ(a.keys[0].DD.x, 1.5f * 10 + f * 30);
  float g = (0.25f - 10.0f / (2 * 20)) * 1 - 0.25f;
  EXPECT_FLOAT_EQ(a.keys[2].DS.x, 1.5f * 20 + g * 30);
}

TEST(Spline, Ease) {
  EXPECT_FLOAT_EQ(BKS_Ease(0.25f, 0.5f, 0.5f), 0.125f);
  EXPECT_FLOAT_EQ(BKS_Ease(0.75f, 0.5f, 0.5f), 0.875f);
  EXPECT_FLOAT_EQ(BKS_Ease(0.3f, 0, 0), 0.3f);
  EXPECT_FLOAT_EQ(BKS_Ease(0.5f, 0.25f, 0.25f), 0.5f);  // k < 1: m = 1 / 1.5, middle part m (2t - a)
  EXPECT_FLOAT_EQ(BKS_Ease(0.1f, 1.0f, 1.0f), 0.1f * 0.1f / 0.5f);  // k > 1: a, b scaled to 0.5
}

TEST(Spline, LoopWraps) {
  Track a({{0, 0}, {100, 100}});
  a.t.Loop = 1;
  EXPECT_FLOAT_EQ(a.At(250), a.At(50));
  a.t.CurKey = 0;
  Track b({{0, 0}, {50, 30}, {100, 100}});
  b.t.Loop = 1;
  b.At(90);  // in the second segment
  EXPECT_EQ(b.t.CurKey, 1u);
  b.At(110);  // wraps to 10: before the cached segment, back to key 0
  EXPECT_EQ(b.t.CurKey, 0u);
}

TEST(Spline, ScalarTracksStepOneKeyPerCall) {
  std::vector<std::pair<float, float>> kv;
  Track vec({{0, 0}, {1, 10}, {2, 20}, {3, 35}, {4, 40}, {5, 50}, {6, 66}});
  Track sca({{0, 0}, {1, 10}, {2, 20}, {3, 35}, {4, 40}, {5, 50}, {6, 66}});
  float s;
  Spline_Calc_1D(&sca.t, 0, &s);
  Spline_Calc_1D(&sca.t, 5, &s);
  EXPECT_EQ(s, 20);  // one step: segment 1-2, past its end: key 2's value
  EXPECT_EQ(sca.t.CurKey, 1u);
  vec.At(0);
  EXPECT_FLOAT_EQ(vec.At(5), 50);  // the vector track searches all the way
  EXPECT_EQ(vec.t.CurKey, 4u);
  for (int i = 0; i < 6; ++i) Spline_Calc_1D(&sca.t, 5.5f, &s);
  EXPECT_FLOAT_EQ(s, vec.At(5.5f));  // caught up
}

TEST(Spline, QuaternionTracksBlendAllComponents) {
  std::vector<SplineKey> keys(2);
  keys[0].Frame = 0;
  keys[0].Val = Quaternion{1, 0, 0, 0};
  keys[1].Frame = 10;
  keys[1].Val = Quaternion{0, 0, 0, 1};
  keys[0].Tension = keys[1].Tension = 1;
  KeyTrack t{2, 0, keys.data(), 0};
  Spline_Init_3D(&t);
  Quaternion q;
  Spline_Calc_4D_Alt(&t, 5, &q);
  EXPECT_FLOAT_EQ(q.w, 0.5f);  // not normalised
  EXPECT_FLOAT_EQ(q.z, 0.5f);
}
