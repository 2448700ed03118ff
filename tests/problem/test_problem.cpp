// Problem data: every built-in problem checked against the rules its formulas must obey
// (gradient and source derived from u, fluxes k grad u . n, no flux across y = 0 and y = 1,
// balance), the model problem's exact values, the queries, choosing by name and the value
// fixed at the origin node.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "app/poissonrun.h"
#include "common/runerror.h"
#include "element/gausslegendre.h"
#include "problem/problem.h"

namespace {

using Eigen::MatrixXd;
using Eigen::Vector2d;

MatrixXd point(double x, double y) {
  MatrixXd X(1, 2);
  X << x, y;
  return X;
}

// Points inside the unit square and on its sides, away from nothing in particular.
// clang-format off
const double samplePoints[][2] = {
  {0.0,  0.0}, {0.3,  0.0}, {1.0,  0.0}, {0.0,  0.45}, {0.61, 0.37},
  {1.0,  0.8}, {0.2,  1.0}, {1.0,  1.0}, {0.85, 0.12}, {0.5,  0.5},
};
// clang-format on
const double sampleHeights[] = {0.0, 0.13, 0.5, 0.77, 1.0};

// Central differences of step d: the truncation error is d^2 times the third derivatives.
const double d = 1e-5;

Vector2d differenceGradient(const std::function<ExactSolution(double, double)>& f, double x,
                            double y) {
  const auto u = [f](double px, double py) { return f(px, py).u; };
  return Vector2d((u(x + d, y) - u(x - d, y)) / (2 * d), (u(x, y + d) - u(x, y - d)) / (2 * d));
}

// div(k grad u) by central differences of the flux components k du/dx and k du/dy.
double differenceDivergence(const ProblemFormulas& p, double x, double y) {
  const auto fluxX = [&p](double px, double py) {
    return p.conductivity(px, py) * p.exact(px, py).gradient(0);
  };
  const auto fluxY = [&p](double px, double py) {
    return p.conductivity(px, py) * p.exact(px, py).gradient(1);
  };
  return (fluxX(x + d, y) - fluxX(x - d, y)) / (2 * d) +
         (fluxY(x, y + d) - fluxY(x, y - d)) / (2 * d);
}

// Integrals over the unit square and over the sides x = 0 and x = 1 with a Gauss-Legendre rule
// of 12 points per direction, exact to far below the tolerance for these smooth formulas.
double integralOverSquare(const PointFormula& f) {
  const GaussQuadrature rule = gaussLegendreRule(GaussQuadrature(2, 0, 1), 12);
  double sum = 0.0;
  for (int g = 0; g < rule.nOfGauss; ++g) {
    sum += f(0.5 * (rule.gaussPoints(g, 0) + 1.0), 0.5 * (rule.gaussPoints(g, 1) + 1.0)) *
           rule.gaussWeights(g) / 4.0;
  }
  return sum;
}

double integralOverSide(const PointFormula& f, double x) {
  const GaussQuadrature rule = gaussLegendreRule(GaussQuadrature(1, 0, 1), 12);
  double sum = 0.0;
  for (int g = 0; g < rule.nOfGauss; ++g) {
    sum += f(x, 0.5 * (rule.gaussPoints(g, 0) + 1.0)) * rule.gaussWeights(g) / 2.0;
  }
  return sum;
}

double scale(double value) { return std::max(1.0, std::abs(value)); }

TEST(BuiltInProblems, GradientAndSourceFollowFromTheExactSolution) {
  for (const ProblemFormulas& p : problem2D::builtIn()) {
    for (const auto& xy : samplePoints) {
      SCOPED_TRACE(std::string(p.name) + " at (" + std::to_string(xy[0]) + ", " +
                   std::to_string(xy[1]) + ")");
      const double x = xy[0], y = xy[1];
      EXPECT_GT(p.conductivity(x, y), 0.0);
      const ExactSolution exact = p.exact(x, y);
      const Vector2d gradient = exact.gradient;
      const Vector2d difference = differenceGradient(p.exact, x, y);
      EXPECT_NEAR(gradient(0), difference(0), 1e-8 * scale(gradient(0)));
      EXPECT_NEAR(gradient(1), difference(1), 1e-8 * scale(gradient(1)));
      const double source = p.source(x, y);
      EXPECT_NEAR(source, differenceDivergence(p, x, y), 1e-7 * scale(source));
    }
  }
}

// q_n = k grad u . n with the outward normal (-1, 0) on x = 0 and (1, 0) on x = 1; the sides
// y = 0 and y = 1 carry no condition, so k du/dy must vanish there.
TEST(BuiltInProblems, FluxesAreTheExactNormalFluxAndNothingCrossesTopOrBottom) {
  for (const ProblemFormulas& p : problem2D::builtIn()) {
    for (double t : sampleHeights) {
      SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(t));
      const double left = -p.conductivity(0.0, t) * p.exact(0.0, t).gradient(0);
      const double right = p.conductivity(1.0, t) * p.exact(1.0, t).gradient(0);
      EXPECT_NEAR(p.fluxOnLeftSide(0.0, t), left, 1e-14 * scale(left));
      EXPECT_NEAR(p.fluxOnRightSide(1.0, t), right, 1e-14 * scale(right));
      EXPECT_NEAR(p.conductivity(t, 0.0) * p.exact(t, 0.0).gradient(1), 0.0, 1e-14);
      EXPECT_NEAR(p.conductivity(t, 1.0) * p.exact(t, 1.0).gradient(1), 0.0, 1e-14);
    }
  }
}

TEST(BuiltInProblems, TotalSourceEqualsTotalBoundaryFlux) {
  for (const ProblemFormulas& p : problem2D::builtIn()) {
    SCOPED_TRACE(p.name);
    const double source = integralOverSquare(p.source);
    const double flux =
        integralOverSide(p.fluxOnLeftSide, 0.0) + integralOverSide(p.fluxOnRightSide, 1.0);
    EXPECT_NEAR(source, flux, 1e-12 * scale(source));
  }
}

TEST(BuiltInProblems, HaveDistinctNamesTheModelFirstAndAreChosenByName) {
  const std::vector<ProblemFormulas> problems = problem2D::builtIn();
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.front().name, "model");
  std::set<std::string> names;
  for (const ProblemFormulas& p : problems) {
    EXPECT_TRUE(names.insert(p.name).second) << p.name;
    EXPECT_EQ(problem2D::named(p.name).formulas.name, p.name);
  }
  for (const char* required : {"model", "quadratic", "smooth", "varying", "offset"}) {
    EXPECT_EQ(names.count(required), 1u) << required;
  }
}

TEST(BuiltInProblems, AnUnknownNameIsRefusedWithTheNamesThatExist) {
  try {
    problem2D::named("heat");
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_STREQ(error.what(),
                 "unknown problem \"heat\" (the problems are model, quadratic, smooth, varying, "
                 "offset)");
  }
}

TEST(ModelProblem, ConductivityIsOneAndSourceZeroAnywhere) {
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
TEST(ModelProblem, NormalFluxFollowsTheSideIndexAndOtherIndicesKeepTheLastValue) {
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

// The model's exact solution is u = x and its flux k grad u = (1, 0), at every point of the set.
TEST(ModelProblem, ExactSolutionIsXAndExactFluxIsOneZeroShapedLikeThePointSet) {
  for (int rows : {0, 1, 3, 4}) {
    SCOPED_TRACE(testing::Message() << rows << " points");
    problem2D example;
    MatrixXd X(rows, 2);
    for (int i = 0; i < rows; ++i) X.row(i) << 0.25 * i, 1.0 - 0.2 * i;
    const MatrixXd flux = example.neumannFlux(X);
    ASSERT_EQ(flux.rows(), rows);
    ASSERT_EQ(flux.cols(), 2);
    EXPECT_TRUE(flux.col(0).isOnes(0.0));
    EXPECT_TRUE(flux.col(1).isZero(0.0));
    EXPECT_EQ(example.fluxExact, flux);
    const Eigen::VectorXd u = example.exactSol(X);
    ASSERT_EQ(u.size(), rows);
    EXPECT_EQ(u, X.col(0));
    EXPECT_EQ(example.uExact, u);
  }
}

// Position-dependent data: the queries read the point, and the exact flux is k grad u.
TEST(VaryingProblem, QueriesEvaluateTheFormulasAtThePoint) {
  problem2D example = problem2D::named("varying");
  const double x = 0.3, y = 0.6, pi = 3.14159265358979323846;
  const double k = 1.0 + x + y * y;
  EXPECT_DOUBLE_EQ(example.materialProperties(point(x, y)), k);
  EXPECT_DOUBLE_EQ(example.neumannNormalFlux(point(0.0, y), 1), -(1.0 + y * y) * std::cos(pi * y));
  EXPECT_DOUBLE_EQ(example.neumannNormalFlux(point(1.0, y), 2),
                   (2.0 + y * y) * std::exp(1.0) * std::cos(pi * y));
  const MatrixXd flux = example.neumannFlux(point(x, y));
  EXPECT_DOUBLE_EQ(flux(0, 0), k * std::exp(x) * std::cos(pi * y));
  EXPECT_DOUBLE_EQ(flux(0, 1), -k * pi * std::exp(x) * std::sin(pi * y));
  EXPECT_DOUBLE_EQ(example.exactSol(point(x, y))(0), std::exp(x) * std::cos(pi * y));
}

// The value fixed at the origin node is the exact solution there; a node written as -0
// keeps the 0 of the model problem, not -0.
TEST(PinnedValue, IsTheExactSolutionAtTheFixedNode) {
  struct Case {
    const char* problem;
    double x0;
    double expected;
  };
  // clang-format off
  const Case cases[] = {
    {"model",     0.0,  0.0},
    {"model",    -0.0,  0.0},
    {"quadratic", 0.0,  0.0},
    {"smooth",    0.0,  1.0},
    {"varying",   0.0,  1.0},
    {"offset",    0.0,  2.0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.problem) + (std::signbit(c.x0) ? " at -0" : ""));
    Mesh mesh;
    mesh.nOfNodes = 3;
    mesh.X.resize(3, 2);
    mesh.X << 0.5, 0.5, c.x0, 0.0, 1.0, 1.0;
    mesh.DBC.resize(1, 2);
    mesh.DBC << 1, 0.0;
    mesh.nOfDirchletNodes = 1;
    problem2D example = problem2D::named(c.problem);
    const MatrixXd DBC = dirichletValues(mesh, example);
    ASSERT_EQ(DBC.rows(), 1);
    EXPECT_EQ(DBC(0, 0), 1.0);
    EXPECT_EQ(DBC(0, 1), c.expected);
    EXPECT_FALSE(std::signbit(DBC(0, 1)));
  }
}

}  // namespace
