// Math.h -- vectors, 3x3 matrices and quaternions. Matrices are row-major and
// multiply column vectors (world = Rot * p + Pos); quaternions are stored
// scalar first. Angles are radians.
#pragma once
#include <bit>
#include <cstdint>

#include "engine/MISC/TABLES.h"

struct Vector {
  float x, y, z;
};

struct Quaternion {
  float w, x, y, z;
};

typedef float Matrix[3][3];

extern Vector ZeroVector;
extern Matrix Mat_ID;
extern Quaternion Quat_ID;

void Init_Identities();

void Vector_Form(Vector* v, float x, float y, float z);
void Vector_Zero(Vector* v);
void Vector_Copy(Vector* dst, const Vector* src);
void Vector_SelfScale(Vector* v, float s);
void Vector_Scale(const Vector* src, float s, Vector* dst);
float Vector_Length(const Vector* v);
float Vector_SelfDot(const Vector* v);
void Vector_Norm(Vector* v);
void Vector_SelfAdd(Vector* a, const Vector* b);
void Vector_SelfSub(Vector* a, const Vector* b);
float Dot_Product(const Vector* a, const Vector* b);
void Cross_Product(const Vector* a, const Vector* b, Vector* out);
float Tri_Surface(const Vector* a, const Vector* b, const Vector* c);
// tan(fov / 2) for a field of view in degrees: a projection scale is the
// screen's half size over it.
float FOV_HalfTangent(float fovDegrees);

void Matrix_Form(Matrix m, float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                 float m22);
void Matrix_Copy(Matrix dst, const Matrix src);
void Matrix_Identity(Matrix m);
void Matrix_Transpose(Matrix m);
void MatrixXMatrix(const Matrix a, const Matrix b, Matrix out);
void MatrixTXVector(const Matrix m, const Vector* v, Vector* out);
// A rotation (or a mirror): rows of length 1 at right angles, to float
// precision. Its transpose is its inverse.
bool Matrix_IsRotation(const Matrix m);
// How much m scales areas on average: exactly 1 for a rotation, else the
// determinant's size to the power 2/3 (s * s for a uniform scale s).
float Matrix_AreaScale(const Matrix m);
// out = the inverse of m times v: through the transpose while m is a
// rotation, through the true inverse when it carries a scale; a matrix with
// no inverse falls back to the transpose.
void MatrixInvXVector(const Matrix m, const Vector* v, Vector* out);
void Euler_Angles(Matrix m, float A, float B, float C);
void Matrix_Rotation(Matrix m, float A, float B, float C);

void Quaternion_Form(Quaternion* q, float x, float y, float z, float w);
void Quaternion_Copy(Quaternion* dst, const Quaternion* src);
float Quaternion_Length(const Quaternion* q);
void Quaternion_Sub(const Quaternion* a, const Quaternion* b, Quaternion* out);
void Quaternion_Linear(const Quaternion* a, float s, const Quaternion* b, float t, Quaternion* out);
void Convert_Quat2Mat(const Quaternion* q, Matrix m);

// Reciprocal square root from two table reads: the index is the inverted
// lowest exponent bit with the top 11 mantissa bits, the exponent comes from
// its own table. Relative error about 2^-12. f must be >= 0.
inline float Table_RSqrt(float f) {
  uint32_t h = __builtin_bit_cast(uint32_t, f);
  uint32_t idx = ((h & 0xFFFFFFu) ^ 0x800000u) >> 12;
  uint32_t mant = _t_rsqrttab[idx];
  // The sign bit is dropped: a not-a-number with its sign set (what inf - inf
  // gives on x86) must still index the 256-entry table, giving nonsense, not
  // a read past it.
  uint32_t ex = _t_rexptab[(h >> 23) & 0xFFu];
  uint32_t r = mant ? (ex | mant) : ((ex + 0x800000u) | mant);
  return __builtin_bit_cast(float, r);  // the builtin: not every C++ library has std::bit_cast yet
}
