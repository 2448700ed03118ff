// The balance of the assembled load: the source load sums to minus the integral of s, balanced
// problems pass on every element and level, unbalanced data is refused with both totals, and a
// mesh that fixes several nodes is not checked.

#include <gtest/gtest.h>

#include <string>

#include "common/runerror.h"
#include "solved_problems.h"

namespace {

using solvedproblems::shippedMesh;
using testmeshes::Rules;

// Data for the tests only: the model problem's (u = x) with a flux of +1 on both sides, so the
// boundary lets 2 in and the source takes nothing out; and a polynomial source of integral 3/2.
const ProblemFormulas unbalanced = {
    "unbalanced",
    "k = 1, s = 0, q_n = +1 on both sides",
    [](double, double) { return 1.0; },
    [](double, double) { return 0.0; },
    [](double, double) { return 1.0; },
    [](double, double) { return 1.0; },
    [](double x, double) {
      return ExactSolution{x, Eigen::Vector2d(1.0, 0.0)};
    },
};

const ProblemFormulas polynomialSource = {
    "polynomial source",
    "s = 3 x^2 + y",
    [](double, double) { return 1.0; },
    [](double x, double y) { return 3.0 * x * x + y; },
    [](double, double) { return 0.0; },
    [](double, double) { return 1.5; },
    [](double, double) {
      return ExactSolution{0.0, Eigen::Vector2d(0.0, 0.0)};
    },
};

SystemSolve loaded(const Rules& rules, const Mesh& mesh, problem2D& example) {
  SystemSolve system;
  system = system.globalSystem(rules.gaussElem, rules.shapeFuncElem, mesh, example);
  return system.applyNeumann(system, rules.gaussFace, rules.shapeFuncFace, mesh, example);
}

double sum(const Eigen::SparseVector<double>& vector) {
  double total = 0.0;
  for (Eigen::SparseVector<double>::InnerIterator it(vector); it; ++it) total += it.value();
  return total;
}

// The source enters the load with a minus sign, and the shape functions of an element sum to
// one: the entries of F_source add up to minus the integral of s, which the element rules take
// exactly for s = 3x^2 + y on straight (and, for linear elements, distorted) meshes.
TEST(LoadBalance, SourceLoadSumsToMinusTheIntegralOfTheSource) {
  for (const ElementKind& element : elementCatalogue()) {
    const Rules rules(element.elementType, element.elementDegree);
    const double jitter = element.elementDegree == 1 ? 0.3 : 0.0;
    const Mesh meshes[] = {
        shippedMesh(element, 3),
        testmeshes::gridMesh(element.elementType, element.elementDegree, {5, 4, jitter, 0.0, 11})};
    for (const Mesh& mesh : meshes) {
      SCOPED_TRACE(std::string(element.label) + ", " + std::to_string(mesh.nOfElements) +
                   " elements");
      problem2D example(polynomialSource);
      const SystemSolve system = loaded(rules, mesh, example);
      EXPECT_NEAR(sum(system.F_source), -1.5, 1e-14);
      EXPECT_NEAR(sum(system.F_neumann), 1.5, 1e-14);
      EXPECT_NO_THROW(requireBalancedLoad(system, rules.gaussElem, rules.shapeFuncElem,
                                          rules.gaussFace, rules.shapeFuncFace, mesh, example));
    }
  }
}

// Their loads sum to the difference of two quadrature errors, which the check allows, from the
// single-element mesh up.
TEST(LoadBalance, BuiltInProblemsPassOnEveryElementAndLevel) {
  for (const ElementKind& element : elementCatalogue()) {
    const Rules rules(element.elementType, element.elementDegree);
    for (int level = 1; level <= 4; ++level) {
      const Mesh mesh = shippedMesh(element, level);
      for (const ProblemFormulas& problem : problem2D::builtIn()) {
        SCOPED_TRACE(std::string(element.label) + ", level " + std::to_string(level) + ", " +
                     problem.name);
        problem2D example(problem);
        const SystemSolve system = loaded(rules, mesh, example);
        EXPECT_NO_THROW(requireBalancedLoad(system, rules.gaussElem, rules.shapeFuncElem,
                                            rules.gaussFace, rules.shapeFuncFace, mesh, example));
      }
    }
  }
}

TEST(LoadBalance, UnbalancedDataIsRefusedWithBothTotals) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const Rules rules(element.elementType, element.elementDegree);
    const Mesh mesh = shippedMesh(element, 2);
    problem2D example(unbalanced);
    const SystemSolve system = loaded(rules, mesh, example);
    try {
      requireBalancedLoad(system, rules.gaussElem, rules.shapeFuncElem, rules.gaussFace,
                          rules.shapeFuncFace, mesh, example);
      FAIL() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(std::string(error.what()),
                "the problem's data are not balanced: the source integrates to 0 over the "
                "elements and the normal flux to 2 over the Neumann faces; with the value fixed "
                "at one node they must be equal, but they differ by 2, more than their "
                "quadrature error (at most 0) can explain");
    }
  }
}

// Smooth data off balance by a flux of 0.05 on the side x = 1 (a fraction of 1/160 of the
// source's total absolute value, 8): refused on the shipped level-5 meshes, where the check lets
// through no more than about a quarter of that.
TEST(LoadBalance, SmoothDataSlightlyOffBalanceIsRefusedOnFineMeshes) {
  ProblemFormulas offBalance = problem2D::named("smooth").formulas;
  offBalance.fluxOnRightSide = [](double, double) { return 0.05; };
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const Rules rules(element.elementType, element.elementDegree);
    const Mesh mesh = shippedMesh(element, 5);
    problem2D example(offBalance);
    const SystemSolve system = loaded(rules, mesh, example);
    EXPECT_THROW(requireBalancedLoad(system, rules.gaussElem, rules.shapeFuncElem, rules.gaussFace,
                                     rules.shapeFuncFace, mesh, example),
                 RunError);
  }
}

// Several fixed nodes take any imbalance up as their reactions: nothing to check.
TEST(LoadBalance, IsNotCheckedWhenSeveralNodesAreFixed) {
  const ElementKind& element = elementCatalogue().front();
  const Rules rules(element.elementType, element.elementDegree);
  Mesh mesh = shippedMesh(element, 2);
  testmeshes::setDirichlet(mesh, {{0, 0.0}, {1, 0.25}});
  problem2D example(unbalanced);
  const SystemSolve system = loaded(rules, mesh, example);
  EXPECT_NO_THROW(requireBalancedLoad(system, rules.gaussElem, rules.shapeFuncElem, rules.gaussFace,
                                      rules.shapeFuncFace, mesh, example));
}

}  // namespace
