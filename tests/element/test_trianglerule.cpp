// Symmetric triangle rules: every monomial up to the rule's degree is integrated exactly and
// some monomial of one degree more is not; the points lie inside with positive weights; the
// rule is invariant under the triangle's symmetries; the element's codes and nodes are kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/runerror.h"
#include "element/trianglerule.h"

namespace {

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// The integral of xi^i eta^j over the triangle (0, 0), (1, 0), (0, 1), by the rule and exactly.
double byRule(const GaussQuadrature& rule, int i, int j) {
  double sum = 0.0;
  for (int g = 0; g < rule.nOfGauss; ++g) {
    sum += rule.gaussWeights(g) * std::pow(rule.gaussPoints(g, 0), i) *
           std::pow(rule.gaussPoints(g, 1), j);
  }
  return sum;
}

double exactly(int i, int j) { return factorial(i) * factorial(j) / factorial(i + j + 2); }

// The barycentric coordinates of every point with its weight, sorted: a symmetric rule gives
// the same list after any permutation of the three coordinates.
std::vector<std::vector<double>> barycentricPoints(const GaussQuadrature& rule, int turn) {
  std::vector<std::vector<double>> points;
  for (int g = 0; g < rule.nOfGauss; ++g) {
    const double xi = rule.gaussPoints(g, 0), eta = rule.gaussPoints(g, 1);
    std::vector<double> l = {1.0 - xi - eta, xi, eta};
    std::rotate(l.begin(), l.begin() + turn % 3, l.end());
    if (turn >= 3) std::swap(l[1], l[2]);
    for (double& c : l) c = std::round(c * 1e12) / 1e12;
    l.push_back(std::round(rule.gaussWeights(g) * 1e12) / 1e12);
    points.push_back(l);
  }
  std::sort(points.begin(), points.end());
  return points;
}

TEST(SymmetricTriangleRule, IsExactUpToItsDegreeAndNotOneDegreeBeyond) {
  for (const auto& [degree, points] : {std::pair{4, 6}, std::pair{6, 12}}) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    const GaussQuadrature rule = symmetricTriangleRule(GaussQuadrature(2, 1, 2), degree);
    EXPECT_EQ(rule.nOfGauss, points);
    bool exactBeyond = true;
    for (int i = 0; i <= degree + 1; ++i) {
      for (int j = 0; i + j <= degree + 1; ++j) {
        const double error = byRule(rule, i, j) - exactly(i, j);
        if (i + j <= degree) {
          EXPECT_NEAR(error, 0.0, 1e-16) << "xi^" << i << " eta^" << j;
        } else if (std::abs(error) > 1e-10) {
          exactBeyond = false;
        }
      }
    }
    EXPECT_FALSE(exactBeyond) << "exact beyond degree " << degree;
    for (int g = 0; g < rule.nOfGauss; ++g) {
      EXPECT_GT(rule.gaussWeights(g), 0.0);
      EXPECT_GT(rule.gaussPoints(g, 0), 0.0);
      EXPECT_GT(rule.gaussPoints(g, 1), 0.0);
      EXPECT_LT(rule.gaussPoints(g, 0) + rule.gaussPoints(g, 1), 1.0);
    }
    for (int symmetry = 1; symmetry < 6; ++symmetry) {
      EXPECT_EQ(barycentricPoints(rule, symmetry), barycentricPoints(rule, 0)) << symmetry;
    }
  }
}

TEST(SymmetricTriangleRule, KeepsTheElementsCodesAndNodes) {
  const GaussQuadrature own(2, 1, 2);
  const GaussQuadrature rule = symmetricTriangleRule(own, 6);
  EXPECT_EQ(rule.nsd, 2);
  EXPECT_EQ(rule.elementType, 1);
  EXPECT_EQ(rule.elementDegree, 2);
  EXPECT_EQ(rule.nOfNodes, 6);
  EXPECT_EQ(rule.coordinates, own.coordinates);
}

TEST(SymmetricTriangleRule, RefusesOtherDegreesAndElements) {
  EXPECT_THROW(symmetricTriangleRule(GaussQuadrature(2, 1, 1), 5), RunError);
  EXPECT_THROW(symmetricTriangleRule(GaussQuadrature(2, 0, 1), 4), RunError);
}

}  // namespace
