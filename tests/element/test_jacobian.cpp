// The 2 x 2 Jacobian's determinant and inverse equal, bit for bit, those of Eigen's
// general dense determinant() and inverse() (LU with partial pivoting).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "element/jacobian.h"

namespace {

using Eigen::MatrixXd;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

bool sameBits(const Eigen::Matrix2d& a, const MatrixXd& b) {
  return std::memcmp(a.data(), b.data(), 4 * sizeof(double)) == 0;
}

// Matrices with and without row exchange, ties, zeros, singular and non-finite ones.
// clang-format off
const double jacobianTable[][4] = {
  // J(0,0)  J(0,1)  J(1,0)  J(1,1)
  {1.0,      0.0,    0.0,    1.0},
  {2.0,      1.0,    1.0,    3.0},
  {1e-3,     2.0,    3.0,    4.0},     // pivoting: |J(1,0)| > |J(0,0)|
  {0.0,      1.0,    1.0,    0.0},     // pivoting with a zero pivot candidate
  {0.1,     -0.7,    0.8,    0.15},    // a turned element
  {1.0,      2.0,   -1.0,    2.0},     // a tie keeps row 0
  {-3.0,     1.0,    3.0,    0.5},     // a tie of opposite signs
  {1.0,      2.0,    2.0,    4.0},     // singular
  {0.0,      1.0,    0.0,    1.0},     // a zero first column
  {1e-300,   1.0,    1e-300, 2.0},
  {0.25,     1e300, -4.0,    1e-300},
};
// clang-format on

void expectSameAsEigen(const MatrixXd& J) {
  Eigen::Matrix2d Jinv;
  const double detJ = determinantAndInverse(J, Jinv);
  EXPECT_TRUE(sameBits(detJ, J.determinant())) << detJ << " vs " << J.determinant();
  EXPECT_TRUE(sameBits(Jinv, J.inverse())) << "inverse\n" << Jinv << "\nvs\n" << J.inverse();
}

TEST(Jacobian, DeterminantAndInverseEqualEigensGeneralOnesBitForBit) {
  for (const auto& row : jacobianTable) {
    MatrixXd J(2, 2);
    J << row[0], row[1], row[2], row[3];
    SCOPED_TRACE(::testing::Message() << "J =\n" << J);
    expectSameAsEigen(J);
  }
}

TEST(Jacobian, RandomMatricesMatchEigenBitForBit) {
  std::uint64_t state = 2463534242ull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
  };
  for (int i = 0; i < 100000; ++i) {
    MatrixXd J(2, 2);
    J << next(), next(), next(), next();
    if (i % 3 == 0) J(0, 0) *= 1e-3;
    if (i % 5 == 0) J(1, 0) = -J(0, 0);
    SCOPED_TRACE(::testing::Message() << "J =\n" << J);
    expectSameAsEigen(J);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
