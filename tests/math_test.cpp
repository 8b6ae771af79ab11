// Vectors, matrices, quaternions and the table reciprocal square root.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "engine/Math/Math.h"

TEST(TableRSqrt, ExactPowersAndRoot2) {
  EXPECT_EQ(Table_RSqrt(1.0f), 1.0f);
  EXPECT_EQ(Table_RSqrt(4.0f), 0.5f);
  EXPECT_EQ(Table_RSqrt(16.0f), 0.25f);
  EXPECT_EQ(Table_RSqrt(0.25f), 2.0f);
  EXPECT_EQ(Table_RSqrt(2.0f), 0.70710677f);
}

// The odd step 4097 varies the exponent's low bit and the mantissa across the range. The ratio to
// the double-precision 1/sqrt must stay within 1/4096 of 1.
TEST(TableRSqrt, RelativeErrorWithinTwoToMinus12) {
  // Every 4097th float pattern from 2^-40 to 2^40: both exponent parities and
  // all parts of the mantissa.
  for (uint32_t h = std::bit_cast<uint32_t>(0x1p-40f); h < std::bit_cast<uint32_t>(0x1p40f); h += 4097) {
    float f = std::bit_cast<float>(h);
    double exact = 1.0 / std::sqrt(double(f));
    EXPECT_NEAR(Table_RSqrt(f) / exact, 1.0, 1.0 / 4096) << f;
  }
}

TEST(TableRSqrt, TableEntries) {
  // 126 << 23 is the bit pattern of 0.5f, 190 << 23 that of 2^63, and 0x7F800000 that of
  // +infinity.
  EXPECT_EQ(_t_rsqrttab[0], 0u);
  EXPECT_EQ(_t_rexptab[127], 126u << 23);
  EXPECT_EQ(_t_rexptab[0], 190u << 23);
  EXPECT_EQ(_t_rexptab[255], 0x7F800000u);
}

// Checks the matrix in row-major order, where element i is row i / 3, column i % 3.
static void ExpectMatrix(const Matrix m, std::initializer_list<float> want, float tol = 1e-6f) {
  int i = 0;
  for (float w : want) {
    EXPECT_NEAR(m[i / 3][i % 3], w, tol) << "element " << i;
    ++i;
  }
}

TEST(EulerAngles, IdentityAndSingleAxes) {
  Matrix m;
  Euler_Angles(m, 0, 0, 0);
  ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  const float A = 0.7f, sA = std::sin(A), cA = std::cos(A);
  Euler_Angles(m, A, 0, 0);  // about x: rows (1,0,0), (0,cA,sA), (0,-sA,cA)
  ExpectMatrix(m, {1, 0, 0, 0, cA, sA, 0, -sA, cA});
  const float B = -1.2f, sB = std::sin(B), cB = std::cos(B);
  Euler_Angles(m, 0, B, 0);
  // About y the sine signs are swapped compared with x and z: -sB sits in row 0, column 2.
  ExpectMatrix(m, {cB, 0, -sB, 0, 1, 0, sB, 0, cB});
  const float C = 2.1f, sC = std::sin(C), cC = std::cos(C);
  Euler_Angles(m, 0, 0, C);
  ExpectMatrix(m, {cC, sC, 0, -sC, cC, 0, 0, 0, 1});
}

TEST(EulerAngles, OrthonormalAndRotationAppliesOnTheLeft) {
  Matrix e, m, prod, want;
  Euler_Angles(e, 0.3f, -0.4f, 1.1f);
  MatrixXMatrix(e, e, prod);  // not identity, but check orthonormality via transpose
  Matrix t;
  Matrix_Copy(t, e);
  Matrix_Transpose(t);
  // E times its transpose gives identity only if E is orthonormal.
  MatrixXMatrix(e, t, prod);
  ExpectMatrix(prod, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-5f);

  // The 10 in the corner keeps m non-singular. Matrix_Rotation must equal the Euler matrix applied
  // on the left of m.
  Matrix_Form(m, 1, 2, 3, 4, 5, 6, 7, 8, 10);
  MatrixXMatrix(e, m, want);
  Matrix_Rotation(m, 0.3f, -0.4f, 1.1f);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(m[i / 3][i % 3], want[i / 3][i % 3]);
}

TEST(Quaternion, FormStoresScalarFirst) {
  Quaternion q;
  // Arguments come in x, y, z, w order. Quaternion_Length returns the sum of squares, 1 + 4 + 9 +
  // 16 = 30, without a root.
  Quaternion_Form(&q, 1, 2, 3, 4);
  EXPECT_EQ(q.w, 4);
  EXPECT_EQ(q.x, 1);
  EXPECT_EQ(q.y, 2);
  EXPECT_EQ(q.z, 3);
  EXPECT_EQ(Quaternion_Length(&q), 30);
}

TEST(Quaternion, ToMatrix) {
  Matrix m;
  struct Case {
    Quaternion q;
  } cases[] = {{{0, 0, 0, 0}}, {{2, 0, 0, 0}}, {{1, 0, 0, 0}}};
  for (const Case& c : cases) {
    Convert_Quat2Mat(&c.q, m);
    ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  }
  // 90 degrees about z, unnormalised: (w, z) = (3, 3).
  Quaternion q{3, 0, 0, 3};
  Convert_Quat2Mat(&q, m);
  // (3, 0, 0, 3) gives the same matrix as a unit 90-degree turn about z, so length does not
  // matter.
  ExpectMatrix(m, {0, -1, 0, 1, 0, 0, 0, 0, 1}, 1e-6f);
  Quaternion a{1, 2, 3, 4}, b{0.5f, 1, 1, 1}, out;
  Quaternion_Sub(&a, &b, &out);
  EXPECT_EQ(out.w, 0.5f);
  EXPECT_EQ(out.z, 3);
  // The result is 2a - 2b: w = 2 x 1 - 2 x 0.5 = 1, and z = 2 x 4 - 2 x 1 = 6.
  Quaternion_Linear(&a, 2, &b, -2, &out);
  EXPECT_EQ(out.w, 1);
  EXPECT_EQ(out.x, 2);
  EXPECT_EQ(out.y, 4);
  EXPECT_EQ(out.z, 6);
}

TEST(Vectors, Basics) {
  Vector a{1, 2, 3}, b{4, 5, 6}, c;
  // (2 x 6 - 3 x 5, 3 x 4 - 1 x 6, 1 x 5 - 2 x 4) = (-3, 6, -3).
  Cross_Product(&a, &b, &c);
  EXPECT_EQ(c.x, -3);
  EXPECT_EQ(c.y, 6);
  EXPECT_EQ(c.z, -3);
  EXPECT_EQ(Dot_Product(&a, &b), 32);
  Vector p{0, 0, 0}, q{4, 0, 0}, r{0, 3, 0};
  // Half the cross-product length of the legs: 4 x 3 / 2 = 6.
  EXPECT_FLOAT_EQ(Tri_Surface(&p, &q, &r), 6);
  Vector_Scale(&a, 2, &c);
  EXPECT_EQ(c.z, 6);
  Vector n{3, 0, 4};
  Vector_Norm(&n);
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  Matrix m;
  Matrix_Form(m, 1, 2, 3, 4, 5, 6, 7, 8, 9);
  Vector v{1, 0, 0};
  // Multiplying by the transpose, v = (1, 0, 0) picks out m's first row.
  MatrixTXVector(m, &v, &c);  // first row
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 2);
  EXPECT_EQ(c.z, 3);
}
