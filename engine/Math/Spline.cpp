// Spline.cpp -- key interpolation. Tangents are computed on all four value
// components whatever the track holds; evaluation reads the components the
// track kind uses. The segment cache CurKey only moves forward, or back to 0
// when a looped track wraps.
#include "engine/Math/Spline.h"

#include <cmath>

namespace {
Quaternion Sub(const Quaternion& a, const Quaternion& b) {
  Quaternion r;
  Quaternion_Sub(&a, &b, &r);
  return r;
}

Quaternion Lin(const Quaternion& a, float s, const Quaternion& b, float t) {
  Quaternion r;
  Quaternion_Linear(&a, s, &b, t, &r);
  return r;
}

// Finds the segment for frame f and its eased parameter; returns false when
// the result is a key's value as it stands (written to *hold).
bool Segment(KeyTrack* track, float& f, bool oneStep, const SplineKey** k0, const SplineKey** k1, float* t,
             const SplineKey** hold) {
  const uint32_t n = track->NumKeys;
  SplineKey* K = track->Keys;
  if (track->Loop & 1) {
    f = std::fmod(f, K[n - 1].Frame - K[0].Frame) + K[0].Frame;
    if (f < K[track->CurKey].Frame) track->CurKey = 0;
  }
  if (n == 1) {
    *hold = &K[0];
    return false;
  }
  if (oneStep) {
    if (f > K[track->CurKey + 1].Frame && track->CurKey < n - 2) ++track->CurKey;
  } else {
    while (f > K[track->CurKey + 1].Frame && track->CurKey < n - 2) ++track->CurKey;
  }
  *k0 = &K[track->CurKey];
  *k1 = &K[track->CurKey + 1];
  if (f > (*k1)->Frame) {  // past the last key: it holds its value
    *hold = *k1;
    return false;
  }
  float u = (f - (*k0)->Frame) / ((*k1)->Frame - (*k0)->Frame);
  *t = BKS_Ease(u, (*k0)->EaseFrom, (*k1)->EaseTo);
  return true;
}

// h1 k0 + h2 k1 + h3 DD0 + h4 DS1 on all four components.
Quaternion Hermite(const SplineKey* k0, const SplineKey* k1, float t) {
  float t2 = t * t, t3 = t2 * t;
  float h1 = 2 * t3 - 3 * t2 + 1, h2 = 3 * t2 - 2 * t3, h3 = t3 - 2 * t2 + t, h4 = t3 - t2;
  return Quaternion{h1 * k0->Val.w + h2 * k1->Val.w + h3 * k0->DD.w + h4 * k1->DS.w,
                    h1 * k0->Val.x + h2 * k1->Val.x + h3 * k0->DD.x + h4 * k1->DS.x,
                    h1 * k0->Val.y + h2 * k1->Val.y + h3 * k0->DD.y + h4 * k1->DS.y,
                    h1 * k0->Val.z + h2 * k1->Val.z + h3 * k0->DD.z + h4 * k1->DS.z};
}
}  // namespace

void BKS_Deriviate(SplineKey* prev, SplineKey* cur, SplineKey* next) {
  float Fp = prev->Frame, Fc = cur->Frame, Fn = next->Frame;
  // Seam adjustment for tracks whose frames wrap.
  if (Fp > Fc) {
    Fc += Fp;
    Fn += Fp;
  }
  if (Fc > Fn) Fn += Fc;
  const float T = cur->Tension, C = cur->Continuity, B = cur->Bias;
  float h = (Fc - Fp) / (Fn - Fp);
  float a = h + std::fabs(C) * (0.5f - h);
  float o = (1 - T) * a, l = (1 - T) - o;
  Quaternion d1 = Sub(cur->Val, prev->Val), d2 = Sub(next->Val, cur->Val);
  cur->DS = Lin(d1, o * (1 - C) * (1 + B), d2, o * (1 + C) * (1 - B));
  cur->DD = Lin(d1, l * (1 + C) * (1 + B), d2, l * (1 - C) * (1 - B));
}

void BKS_FirstDeriviate(SplineKey* k0, SplineKey* k1, SplineKey* k2) {
  float f = (0.25f - (k1->Frame - k0->Frame) / (2 * (k2->Frame - k0->Frame))) * (1 - k0->Tension) - 0.25f;
  k0->DD = Lin(Sub(k1->Val, k0->Val), 1.5f, Sub(k2->Val, k0->Val), f);
}

void BKS_LastDeriviate(SplineKey* k0, SplineKey* k1, SplineKey* k2) {
  float f = (0.25f - (k2->Frame - k1->Frame) / (2 * (k2->Frame - k0->Frame))) * (1 - k2->Tension) - 0.25f;
  k2->DS = Lin(Sub(k2->Val, k1->Val), 1.5f, Sub(k2->Val, k0->Val), f);
}

void BKS_FirstDeriviate2(SplineKey* k0, SplineKey* k1) {
  Quaternion d = Sub(k1->Val, k0->Val);
  k0->DD = Lin(d, 1 - k0->Tension, d, 0);
}

void BKS_LastDeriviate2(SplineKey* k0, SplineKey* k1) {
  Quaternion d = Sub(k1->Val, k0->Val);
  k1->DS = Lin(d, 1 - k1->Tension, d, 0);
}

float BKS_Ease(float t, float a, float b) {
  float k = a + b;
  if (k == 0) return t;
  float m;
  if (k > 1) {
    a /= k;
    b /= k;
    m = 1;
  } else {
    m = 1 / (2 - k);
  }
  if (t < a) return m * t * t / a;
  if (t < 1 - b) return m * (2 * t - a);
  return 1 - m * (1 - t) * (1 - t) / b;
}

void Spline_Init_3D(KeyTrack* track) {
  track->CurKey = 0;
  const uint32_t n = track->NumKeys;
  SplineKey* k = track->Keys;
  if (n < 2) return;
  if (n == 2) {
    BKS_FirstDeriviate2(&k[0], &k[1]);
    BKS_LastDeriviate2(&k[0], &k[1]);
    return;
  }
  for (uint32_t i = 1; i + 1 < n; ++i) BKS_Deriviate(&k[i - 1], &k[i], &k[i + 1]);
  BKS_FirstDeriviate(&k[0], &k[1], &k[2]);
  BKS_LastDeriviate(&k[n - 3], &k[n - 2], &k[n - 1]);
}

namespace {
// The value of a track at a frame on all four components: the empty value
// for a track without keys, a key's own value where it holds, else the blend.
Quaternion Evaluate(KeyTrack* track, float frame, bool oneStep, const Quaternion& empty) {
  if (track->NumKeys == 0) return empty;
  const SplineKey *k0 = nullptr, *k1 = nullptr, *hold = nullptr;
  float t = 0;
  if (!Segment(track, frame, oneStep, &k0, &k1, &t, &hold)) return hold->Val;
  return Hermite(k0, k1, t);
}
}  // namespace

void Spline_Calc_3D(KeyTrack* track, float frame, Vector* out) {
  Quaternion v = Evaluate(track, frame, false, Quaternion{0, 0, 0, 0});
  *out = Vector{v.x, v.y, v.z};
}

// One key per call: a frame far past the cached segment reads its end key
// until later calls catch up.
void Spline_Calc_1D(KeyTrack* track, float frame, float* out) {
  *out = Evaluate(track, frame, true, Quaternion{0, 0, 0, 0}).x;
}

// Not normalised: the matrix conversion divides by the norm.
void Spline_Calc_4D_Alt(KeyTrack* track, float frame, Quaternion* out) {
  *out = Evaluate(track, frame, false, Quaternion{1, 0, 0, 0});
}
