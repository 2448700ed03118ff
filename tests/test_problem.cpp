// Model problem data: k = 1, no source, normal flux -1 / +1 on the sides x = 0 / x = 1,
// and zero result holders of the shape of the queried point set.

#include <gtest/gtest.h>

#include "problem.h"

namespace {

using Eigen::MatrixXd;

MatrixXd point(double x, double y) {
  MatrixXd X(1, 2);
  X << x, y;
  return X;
}

TEST(Problem, ConductivityIsOneAndSourceZeroAnywhere) {
  const MatrixXd points[] = {point(0.0, 0.0), point(0.25, 0.75), point(1.0, 1.0),
                             point(-3.0, 12.5)};
  for (const MatrixXd& X : points) {
    SCOPED_TRACE(testing::Message() << X);
    problem2D example;
    EXPECT_EQ(example.materialProperties(X), 1.0);
    EXPECT_EQ(example.k, 1.0);
    EXPECT_EQ(example.sourceTerm(X), 0.0);
    EXPECT_EQ(example.source, 0.0);
  }
}

// Each call goes to the same object; an index other than 1 or 2 keeps the last flux.
TEST(Problem, NormalFluxFollowsTheSideIndexAndOtherIndicesKeepTheLastValue) {
  struct Call {
    int index;
    double expected;
  };
  // clang-format off
  const Call calls[] = {
    {5,  0.0},   // before any side: the initial value
    {1, -1.0},   // side x = 0
    {5, -1.0},
    {0, -1.0},
    {2,  1.0},   // side x = 1
    {-1, 1.0},
    {3,  1.0},
    {1, -1.0},
  };
  // clang-format on
  problem2D example;
  const MatrixXd X = point(0.0, 0.5);
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i + 1 << ", index " << calls[i].index);
    EXPECT_EQ(example.neumannNormalFlux(X, calls[i].index), calls[i].expected);
    EXPECT_EQ(example.normalFlux, calls[i].expected);
  }
}

TEST(Problem, ExactFluxAndSolutionAreZerosShapedLikeThePointSet) {
  for (int rows : {0, 1, 3, 4}) {
    SCOPED_TRACE(testing::Message() << rows << " points");
    problem2D example;
    const MatrixXd X = MatrixXd::Constant(rows, 2, 0.5);
    const MatrixXd flux = example.neumannFlux(X);
    EXPECT_EQ(flux.rows(), rows);
    EXPECT_EQ(flux.cols(), 2);
    EXPECT_TRUE(flux.isZero(0.0));
    EXPECT_EQ(example.fluxExact.rows(), rows);
    EXPECT_EQ(example.fluxExact.cols(), 2);
    EXPECT_TRUE(example.fluxExact.isZero(0.0));

    const Eigen::VectorXd u = example.exactSol(X);
    EXPECT_EQ(u.size(), rows);
    EXPECT_TRUE(u.isZero(0.0));
    EXPECT_EQ(example.uExact.size(), rows);
    EXPECT_TRUE(example.uExact.isZero(0.0));
  }
}

}  // namespace
