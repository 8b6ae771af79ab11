// Animate.cpp -- key tracks evaluated at CurFrame: meshes, omni lights and the
// camera, then the hierarchy pass that brings every node into world space.
#include <cmath>

#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/Math/Spline.h"
#include "engine/Render/Render.h"

float CurFrame = 0;

namespace {
// The last horizontal axis Kick_Camera could build. A view straight up or
// down has none of its own (the forward axis has no horizontal part); it
// keeps this one, so the picture does not spin while it passes the pole.
Vector Kick_LastRight{1, 0, 0};

void Scale_Rows(Matrix m, const Vector* s) {
  for (int c = 0; c < 3; ++c) {
    m[0][c] *= s->x;
    m[1][c] *= s->y;
    m[2][c] *= s->z;
  }
}

void MatrixXVector(const Matrix m, const Vector* v, Vector* out) {
  out->x = m[0][0] * v->x + m[0][1] * v->y + m[0][2] * v->z;
  out->y = m[1][0] * v->x + m[1][1] * v->y + m[1][2] * v->z;
  out->z = m[2][0] * v->x + m[2][1] * v->y + m[2][2] * v->z;
}
}  // namespace

void Kick_Camera(const Vector* P, const Vector* T, float roll, Matrix M) {
  float r = roll * 3.14159265358f * (1.0f / 180.0f);
  float c = std::cos(r), s = std::sin(r);
  Vector F = *T;
  Vector_SelfSub(&F, P);
  // A target on the position itself gives no direction: look along +z.
  if (Vector_SelfDot(&F) > 0) {
    Vector_Norm(&F);
  } else {
    F = Vector{0, 0, 1};
  }
  float k = std::sqrt(F.x * F.x + F.z * F.z);
  Vector R;
  if (k > 1e-6f) {
    R = Vector{F.z / k, 0, -F.x / k};
    Kick_LastRight = R;
  } else {
    // Straight up or down: the kept axis, made square to F (it already is
    // up to k, which is below 1e-6 here).
    R = Kick_LastRight;
    Vector along;
    Vector_Scale(&F, Dot_Product(&R, &F), &along);
    Vector_SelfSub(&R, &along);
    Vector_Norm(&R);
  }
  Vector U;
  Cross_Product(&F, &R, &U);
  for (int i = 0; i < 3; ++i) {
    const float Ri = (&R.x)[i], Ui = (&U.x)[i];
    M[0][i] = c * Ri - s * Ui;
    M[1][i] = c * Ui + s * Ri;
    M[2][i] = (&F.x)[i];
  }
}

void Restore_Splines(Scene* sc) {
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    m->PosTrack.CurKey = m->RotTrack.CurKey = m->ScaleTrack.CurKey = 0;
  }
  // All three tracks of a light: the scalar tracks' caches only move forward
  // one key per call, so a replayed scene would otherwise start from the end.
  for (_Omni_* o = sc->Omnies; o; o = o->Next) {
    o->PosTrack.CurKey = o->IntTrack.CurKey = o->RangeTrack.CurKey = 0;
  }
  for (_Camera_* c = sc->Cameras; c; c = c->Next) {
    c->RollTrack.CurKey = c->FOVTrack.CurKey = c->PosTrack.CurKey = c->TgtTrack.CurKey = 0;
  }
}

void Animate_Objects(Scene* sc) {
  const float f = CurFrame;
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    Spline_Calc_3D(&m->PosTrack, f, &m->Pos);
    Spline_Calc_3D(&m->ScaleTrack, f, &m->Scale);
    if (m->AnimFlags & Anim_Euler) {
      Vector a;
      Spline_Calc_3D(&m->RotTrack, f, &a);
      Euler_Angles(m->Rot, a.x, a.y, a.z);
    } else {
      Spline_Calc_4D_Alt(&m->RotTrack, f, &m->RotQuat);
      Convert_Quat2Mat(&m->RotQuat, m->Rot);
    }
    if (m->AnimFlags & Anim_Follow) {
      Vector p, d;
      Spline_Calc_3D(&m->PosTrack, f - 1, &p);
      d = m->Pos;
      Vector_SelfSub(&d, &p);
      // Standing still: no direction to turn to, the track's rotation stays.
      if (Vector_SelfDot(&d) > 0.001f) {
        Kick_Camera(&p, &m->Pos, 0, m->Rot);
        Matrix_Transpose(m->Rot);
      }
    }
    // Scale along the parent's axes, after the rotation.
    Scale_Rows(m->Rot, &m->Scale);
    m->Flags |= Obj_Shown;
  }

  for (_Omni_* o = sc->Omnies; o; o = o->Next) {
    Spline_Calc_3D(&o->PosTrack, f, &o->Pos);
    Spline_Calc_1D(&o->IntTrack, f, &o->Intensity);
    float r;
    Spline_Calc_1D(&o->RangeTrack, f, &r);
    o->RangeSq = r * r;
  }

  if (!View) View = sc->Cameras;
  if (View != &FC) {
    _Camera_* c = View;
    Spline_Calc_3D(&c->PosTrack, f, &c->Pos);
    Spline_Calc_3D(&c->TgtTrack, f, &c->Tgt);
    Spline_Calc_1D(&c->RollTrack, f, &c->Roll);
    Spline_Calc_1D(&c->FOVTrack, f, &c->FOV);
    if (c->Flags & 1) {
      Euler_Angles(c->Rot, c->Tgt.y, c->Tgt.x, -c->Tgt.z);
    } else {
      Kick_Camera(&c->Pos, &c->Tgt, c->Roll, c->Rot);
    }
  }
  CalcPersp(View);
  FOVX = View->PerspX;
  FOVY = View->PerspY;

  // Parents precede their children in the list, so a parent is already in
  // world space when its children use it.
  for (_Object_* n = sc->Objects; n; n = n->Next) {
    // A light has no rotation track: its node starts every frame unturned,
    // or a turning parent would wind it further each frame.
    if (n->Type == Obj_TypeOmni) Matrix_Copy(*n->Rot, Mat_ID);
    Vector piv;
    MatrixXVector(*n->Rot, &n->Pivot, &piv);
    Vector_SelfSub(n->Pos, &piv);
    if (n->Parent) {
      _Object_* p = n->Parent;
      Vector w;
      MatrixXVector(*p->Rot, n->Pos, &w);
      Vector_SelfAdd(&w, p->Pos);
      *n->Pos = w;
      Matrix r;
      MatrixXMatrix(*p->Rot, *n->Rot, r);
      Matrix_Copy(*n->Rot, r);
    }
  }
}
