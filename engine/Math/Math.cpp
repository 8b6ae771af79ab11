// Math.cpp -- vector, matrix and quaternion primitives (32-bit floats).
#include "engine/Math/Math.h"

#include <cmath>
#include <cstring>

// ZeroVector, Mat_ID and Quat_ID are zero-initialised globals, so until Init_Identities runs,
// Mat_ID is all zeros and Quat_ID is not a rotation.
Vector ZeroVector;
Matrix Mat_ID;
Quaternion Quat_ID;

void Init_Identities() {
  Vector_Zero(&ZeroVector);
  Matrix_Identity(Mat_ID);
  // Quaternions are stored scalar first, so w = 1 with a zero axis part is the identity rotation.
  Quat_ID = Quaternion{1.0f, 0.0f, 0.0f, 0.0f};
}

void Vector_Form(Vector* v, float x, float y, float z) { *v = Vector{x, y, z}; }
void Vector_Zero(Vector* v) { *v = Vector{0.0f, 0.0f, 0.0f}; }
void Vector_Copy(Vector* dst, const Vector* src) { *dst = *src; }

void Vector_SelfScale(Vector* v, float s) {
  v->x *= s;
  v->y *= s;
  v->z *= s;
}

void Vector_Scale(const Vector* src, float s, Vector* dst) { *dst = Vector{src->x * s, src->y * s, src->z * s}; }

float Vector_Length(const Vector* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

float Vector_SelfDot(const Vector* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }

// No guard against a zero vector: callers test the length first.
void Vector_Norm(Vector* v) {
  float l = Vector_Length(v);
  v->x /= l;
  v->y /= l;
  v->z /= l;
}

void Vector_SelfAdd(Vector* a, const Vector* b) {
  a->x += b->x;
  a->y += b->y;
  a->z += b->z;
}

void Vector_SelfSub(Vector* a, const Vector* b) {
  a->x -= b->x;
  a->y -= b->y;
  a->z -= b->z;
}

float Dot_Product(const Vector* a, const Vector* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void Cross_Product(const Vector* a, const Vector* b, Vector* out) {
  // The result is built in a local first, so out may be the same object as a or b.
  Vector r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *out = r;
}

float Tri_Surface(const Vector* a, const Vector* b, const Vector* c) {
  Vector e1{b->x - a->x, b->y - a->y, b->z - a->z};
  Vector e2{c->x - a->x, c->y - a->y, c->z - a->z};
  Vector n;
  Cross_Product(&e1, &e2, &n);
  return 0.5f * Vector_Length(&n);
}

void Matrix_Form(Matrix m, float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                 float m22) {
  m[0][0] = m00, m[0][1] = m01, m[0][2] = m02;
  m[1][0] = m10, m[1][1] = m11, m[1][2] = m12;
  m[2][0] = m20, m[2][1] = m21, m[2][2] = m22;
}

// Matrix is an array type, so sizeof(Matrix) is all nine floats even though dst and src are
// pointers here.
void Matrix_Copy(Matrix dst, const Matrix src) { std::memcpy(dst, src, sizeof(Matrix)); }

void Matrix_Identity(Matrix m) { Matrix_Form(m, 1, 0, 0, 0, 1, 0, 0, 0, 1); }

// Only the entries above the diagonal are visited, so each pair is swapped once; visiting both
// halves would swap every pair back.
void Matrix_Transpose(Matrix m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = r + 1; c < 3; ++c) {
      float t = m[r][c];
      m[r][c] = m[c][r];
      m[c][r] = t;
    }
  }
}

// out is written while a and b are still being read, so it must be a different matrix from both;
// Matrix_Rotation goes through a temporary for this reason.
void MatrixXMatrix(const Matrix a, const Matrix b, Matrix out) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  }
}

// Uses column i of m as row i, i.e. the transpose times v, which is the inverse only when m is a
// rotation.
void MatrixTXVector(const Matrix m, const Vector* v, Vector* out) {
  Vector r{m[0][0] * v->x + m[1][0] * v->y + m[2][0] * v->z, m[0][1] * v->x + m[1][1] * v->y + m[2][1] * v->z,
           m[0][2] * v->x + m[1][2] * v->y + m[2][2] * v->z};
  *out = r;
}

// Tests the six row pairs with i <= j: a row with itself must give 1, two different rows 0, each
// within 1e-3; a uniform scale of 2 gives 4 on the diagonal and fails.
bool Matrix_IsRotation(const Matrix m) {
  for (int i = 0; i < 3; ++i) {
    for (int j = i; j < 3; ++j) {
      float d = m[i][0] * m[j][0] + m[i][1] * m[j][1] + m[i][2] * m[j][2];
      if (std::fabs(d - (i == j ? 1.0f : 0.0f)) > 1e-3f) return false;
    }
  }
  return true;
}

namespace {
// Expanded along the first row, with the products in double to lose less to cancellation.
double Determinant(const Matrix m) {
  return m[0][0] * (double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1]) +
         m[0][1] * (double(m[1][2]) * m[2][0] - double(m[1][0]) * m[2][2]) +
         m[0][2] * (double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0]);
}
}  // namespace

float Matrix_AreaScale(const Matrix m) {
  if (Matrix_IsRotation(m)) return 1.0f;
  // Squaring the determinant before the cube root drops its sign: a uniform scale of 2 has det 8,
  // so cbrt(64) = 4 = 2 * 2.
  return float(std::cbrt(Determinant(m) * Determinant(m)));
}

void MatrixInvXVector(const Matrix m, const Vector* v, Vector* out) {
  if (Matrix_IsRotation(m)) {
    MatrixTXVector(m, v, out);
    return;
  }
  const double det = Determinant(m);
  // Below this size the division by det would blow the result up, so the transpose is used
  // instead.
  if (std::fabs(det) < 1e-12) {  // no inverse
    MatrixTXVector(m, v, out);
    return;
  }
  // The cofactors' transpose over the determinant (Cramer's rule).
  const double c00 = double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1];
  const double c01 = double(m[1][2]) * m[2][0] - double(m[1][0]) * m[2][2];
  const double c02 = double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0];
  const double c10 = double(m[0][2]) * m[2][1] - double(m[0][1]) * m[2][2];
  const double c11 = double(m[0][0]) * m[2][2] - double(m[0][2]) * m[2][0];
  const double c12 = double(m[0][1]) * m[2][0] - double(m[0][0]) * m[2][1];
  const double c20 = double(m[0][1]) * m[1][2] - double(m[0][2]) * m[1][1];
  const double c21 = double(m[0][2]) * m[1][0] - double(m[0][0]) * m[1][2];
  const double c22 = double(m[0][0]) * m[1][1] - double(m[0][1]) * m[1][0];
  const double x = v->x, y = v->y, z = v->z;
  *out = Vector{float((c00 * x + c10 * y + c20 * z) / det), float((c01 * x + c11 * y + c21 * z) / det),
                float((c02 * x + c12 * y + c22 * z) / det)};
}

void Euler_Angles(Matrix m, float A, float B, float C) {
  float sA = std::sin(A), cA = std::cos(A);
  float sB = std::sin(B), cB = std::cos(B);
  float sC = std::sin(C), cC = std::cos(C);
  // With A = B = C = 0 every sine is 0 and every cosine 1, which gives the identity matrix.
  Matrix_Form(m, cB * cC + sA * sB * sC, cA * sC, sA * cB * sC - sB * cC,  //
              sA * sB * cC - cB * sC, cA * cC, sB * sC + sA * cB * cC,     //
              cA * sB, -sA, cA * cB);
}

void Matrix_Rotation(Matrix m, float A, float B, float C) {
  Matrix e, t;
  Euler_Angles(e, A, B, C);
  // e goes on the left, so its turn is applied after the one m already holds.
  MatrixXMatrix(e, m, t);
  Matrix_Copy(m, t);
}

// Arguments come axis first and w last, but the fields are stored w first.
void Quaternion_Form(Quaternion* q, float x, float y, float z, float w) { *q = Quaternion{w, x, y, z}; }
void Quaternion_Copy(Quaternion* dst, const Quaternion* src) { *dst = *src; }

// Returns the squared norm, with no square root: w 0, x 3, y 4, z 0 gives 25, not 5.
float Quaternion_Length(const Quaternion* q) { return q->w * q->w + q->x * q->x + q->y * q->y + q->z * q->z; }

void Quaternion_Sub(const Quaternion* a, const Quaternion* b, Quaternion* out) {
  *out = Quaternion{a->w - b->w, a->x - b->x, a->y - b->y, a->z - b->z};
}

// All four components are computed before *out is written, so out may alias a or b.
void Quaternion_Linear(const Quaternion* a, float s, const Quaternion* b, float t, Quaternion* out) {
  *out = Quaternion{s * a->w + t * b->w, s * a->x + t * b->x, s * a->y + t * b->y, s * a->z + t * b->z};
}

// The 2/n factor makes any non-zero quaternion a proper rotation.
void Convert_Quat2Mat(const Quaternion* q, Matrix m) {
  float w = q->w, x = q->x, y = q->y, z = q->z;
  float n = w * w + x * x + y * y + z * z;
  // For a zero quaternion every product is 0 and s = 1, giving the identity; q = (2, 0, 0, 0) has
  // n = 4, s = 0.5 and also gives the identity.
  float s = n == 0.0f ? 1.0f : 2.0f / n;
  Matrix_Form(m, 1 - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y),  //
              s * (x * y + w * z), 1 - s * (x * x + z * z), s * (y * z - w * x),     //
              s * (x * z - w * y), s * (y * z + w * x), 1 - s * (x * x + y * y));
}

// The constant is 1/180, so the angle is halved and turned into radians: 90 degrees gives
// tan(pi/4) = 1.
float FOV_HalfTangent(float fovDegrees) { return std::tan(fovDegrees * 0.5f * 0.005555555555555555f * 3.14159265358f); }
