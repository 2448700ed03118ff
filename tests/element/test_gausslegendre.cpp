// Gauss-Legendre rules of n points per direction: the weights add up to the reference measure,
// every monomial up to the rule's degree is integrated exactly and some monomial of one degree
// more is not; the rule keeps the element's codes and nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/runerror.h"
#include "element/gausslegendre.h"

namespace {

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// The integral of xi^i eta^j over the reference element.
double exactMonomialIntegral(const GaussQuadrature& rule, int i, int j) {
  const auto overSegment = [](int p) { return p % 2 == 1 ? 0.0 : 2.0 / (p + 1); };  // [-1, 1]
  if (rule.nsd == 1) return overSegment(i);
  if (rule.elementType == 0) return overSegment(i) * overSegment(j);
  return factorial(i) * factorial(j) / factorial(i + j + 2);  // triangle (0,0), (1,0), (0,1)
}

double ruleMonomialIntegral(const GaussQuadrature& rule, int i, int j) {
  double sum = 0.0;
  for (int g = 0; g < rule.nOfGauss; ++g) {
    const double eta = rule.nsd == 1 ? 1.0 : rule.gaussPoints(g, 1);
    sum += rule.gaussWeights(g) * std::pow(rule.gaussPoints(g, 0), i) * std::pow(eta, j);
  }
  return sum;
}

struct Element {
  const char* label;
  int nsd, elemType;
  double measure;
  int degreeOfExactness(int n) const { return nsd == 2 && elemType == 1 ? 2 * n - 2 : 2 * n - 1; }
};

// clang-format off
const Element elements[] = {
  // label            nsd  type  measure
  {"line",            1,   0,    2.0},
  {"quadrilateral",   2,   0,    4.0},
  {"triangle",        2,   1,    0.5},
};
// clang-format on

TEST(GaussLegendreRule, IsExactUpToItsDegreeAndNotOneDegreeBeyond) {
  for (const Element& element : elements) {
    for (int n = 1; n <= 8; ++n) {
      SCOPED_TRACE(std::string(element.label) + ", " + std::to_string(n) + " points per direction");
      const GaussQuadrature rule =
          gaussLegendreRule(GaussQuadrature(element.nsd, element.elemType, 1), n);
      EXPECT_EQ(rule.nOfGauss, element.nsd == 1 ? n : n * n);
      EXPECT_NEAR(rule.gaussWeights.sum(), element.measure, 1e-14);
      const int degree = element.degreeOfExactness(n);
      const int maxJ = element.nsd == 1 ? 0 : degree + 1;
      bool exactBeyond = true;
      for (int i = 0; i <= degree + 1; ++i) {
        for (int j = 0; j <= maxJ && i + j <= degree + 1; ++j) {
          const double error = ruleMonomialIntegral(rule, i, j) - exactMonomialIntegral(rule, i, j);
          if (i + j <= degree) {
            EXPECT_NEAR(error, 0.0, 1e-14) << "xi^" << i << " eta^" << j;
          } else if (std::abs(error) > 1e-10) {
            exactBeyond = false;
          }
        }
      }
      EXPECT_FALSE(exactBeyond) << "exact beyond degree " << degree;
    }
  }
}

TEST(GaussLegendreRule, KeepsTheElementsCodesAndNodes) {
  const GaussQuadrature own(2, 1, 2);
  const GaussQuadrature rule = gaussLegendreRule(own, 4);
  EXPECT_EQ(rule.nsd, 2);
  EXPECT_EQ(rule.elementType, 1);
  EXPECT_EQ(rule.elementDegree, 2);
  EXPECT_EQ(rule.nOfNodes, 6);
  EXPECT_EQ(rule.coordinates, own.coordinates);
  for (int g = 0; g < rule.nOfGauss; ++g) {  // inside the reference triangle
    EXPECT_GT(rule.gaussPoints(g, 0), 0.0);
    EXPECT_GT(rule.gaussPoints(g, 1), 0.0);
    EXPECT_LT(rule.gaussPoints(g, 0) + rule.gaussPoints(g, 1), 1.0);
  }
}

TEST(GaussLegendreRule, RefusesATetrahedron) {
  EXPECT_THROW(gaussLegendreRule(GaussQuadrature(3, 1, 1), 3), RunError);
}

}  // namespace
