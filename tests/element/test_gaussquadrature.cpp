// Gauss rules and reference nodes: exactness on monomials, the stored values bit for
// bit, weight sums, node tables and the face rule's independence of the element type.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"

namespace {

enum class Shape { line, square, triangle, tetrahedron };

struct Rule {
  int nsd, elemType, elemDegree;
  int nOfGauss, nOfNodes;
  Shape shape;
  int degree;        // highest degree integrated exactly (in each variable on the square)
  double tolerance;  // the triangle and tetrahedron constants are given to 15 and 14 decimals
};

// clang-format off
const Rule rules[] = {
  // nsd type degree Gauss nodes shape               degree tolerance
  {  1,  0,   1,     2,    2,    Shape::line,        3,     1e-15},
  {  1,  0,   2,     3,    3,    Shape::line,        5,     1e-15},
  {  2,  0,   1,     4,    4,    Shape::square,      3,     1e-15},
  {  2,  0,   2,     9,    8,    Shape::square,      5,     1e-15},
  {  2,  1,   1,     4,    3,    Shape::triangle,    3,     1e-16},
  {  2,  1,   2,     7,    6,    Shape::triangle,    5,     3e-15},
  {  3,  1,   1,     8,    4,    Shape::tetrahedron, 3,     2e-14},
};
// clang-format on

// A plane element's label from the catalogue; "<nodes>-node line" or "... tetrahedron" else.
std::string nameOf(const Rule& rule) {
  if (rule.nsd == 2) return findElement(rule.elemType, rule.elemDegree)->label;
  return std::to_string(rule.nOfNodes) + (rule.nsd == 1 ? "-node line" : "-node tetrahedron");
}

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

double binomial(int n, int k) { return factorial(n) / (factorial(k) * factorial(n - k)); }

// Integral of x^i over [-1, 1].
double lineIntegral(int i) { return i % 2 == 1 ? 0.0 : 2.0 / (i + 1); }

// Integral of u^a v^b w^c over the unit simplex of dimension 2 (c = 0) or 3.
double unitSimplexIntegral(int dim, int a, int b, int c) {
  return factorial(a) * factorial(b) * factorial(c) / factorial(a + b + c + dim);
}

// The tetrahedron (-1,-1,-1), (1,-1,-1), (-1,1,-1), (-1,-1,1) is the unit one mapped by
// x = 2u - 1 per coordinate: expand each (2u - 1)^i binomially; the Jacobian is 8.
double tetrahedronIntegral(const std::array<int, 3>& p) {
  double sum = 0.0;
  for (int a = 0; a <= p[0]; ++a)
    for (int b = 0; b <= p[1]; ++b)
      for (int c = 0; c <= p[2]; ++c) {
        const int minusOnes = (p[0] - a) + (p[1] - b) + (p[2] - c);
        const double coefficient = binomial(p[0], a) * binomial(p[1], b) * binomial(p[2], c) *
                                   std::pow(2.0, a + b + c) * (minusOnes % 2 == 1 ? -1.0 : 1.0);
        sum += coefficient * unitSimplexIntegral(3, a, b, c);
      }
  return 8.0 * sum;
}

double exactIntegral(Shape shape, const std::array<int, 3>& p) {
  switch (shape) {
    case Shape::line:
      return lineIntegral(p[0]);
    case Shape::square:
      return lineIntegral(p[0]) * lineIntegral(p[1]);
    case Shape::triangle:
      return unitSimplexIntegral(2, p[0], p[1], 0);
    case Shape::tetrahedron:
      return tetrahedronIntegral(p);
  }
  return 0.0;
}

double quadrature(const GaussQuadrature& q, const std::array<int, 3>& p) {
  double sum = 0.0;
  for (int g = 0; g < q.nOfGauss; ++g) {
    double value = q.gaussWeights(g);
    for (int d = 0; d < q.nsd; ++d) value *= std::pow(q.gaussPoints(g, d), p[d]);
    sum += value;
  }
  return sum;
}

// The monomials of the shape's dimension whose degree (total, or per variable on
// the square) is exactly `degree`.
std::vector<std::array<int, 3>> monomials(const Rule& rule, int degree) {
  std::vector<std::array<int, 3>> result;
  const int top = rule.nsd >= 2 ? degree : 0;
  const int topZ = rule.nsd >= 3 ? degree : 0;
  for (int i = 0; i <= degree; ++i)
    for (int j = 0; j <= top; ++j)
      for (int k = 0; k <= topZ; ++k) {
        const int d = rule.shape == Shape::square ? std::max(i, j) : i + j + k;
        if (d == degree) result.push_back({i, j, k});
      }
  return result;
}

std::string label(const std::array<int, 3>& p) {
  return "x^" + std::to_string(p[0]) + " y^" + std::to_string(p[1]) + " z^" + std::to_string(p[2]);
}

TEST(GaussQuadrature, CountsAndTableShapesFollowTheConfiguration) {
  for (const Rule& rule : rules) {
    SCOPED_TRACE(nameOf(rule));
    const GaussQuadrature q(rule.nsd, rule.elemType, rule.elemDegree);
    EXPECT_EQ(q.nsd, rule.nsd);
    EXPECT_EQ(q.elementType, rule.elemType);
    EXPECT_EQ(q.elementDegree, rule.elemDegree);
    EXPECT_EQ(q.nOfGauss, rule.nOfGauss);
    EXPECT_EQ(q.nOfNodes, rule.nOfNodes);
    EXPECT_EQ(q.gaussPoints.rows(), rule.nOfGauss);
    EXPECT_EQ(q.gaussPoints.cols(), rule.nsd);
    EXPECT_EQ(q.gaussWeights.size(), rule.nOfGauss);
    EXPECT_EQ(q.coordinates.rows(), rule.nOfNodes);
    EXPECT_EQ(q.coordinates.cols(), rule.nsd);
  }
}

TEST(GaussQuadrature, IntegratesMonomialsExactlyUpToItsDegreeAndNoFurther) {
  for (const Rule& rule : rules) {
    const GaussQuadrature q(rule.nsd, rule.elemType, rule.elemDegree);
    for (int degree = 0; degree <= rule.degree; ++degree) {
      for (const auto& p : monomials(rule, degree)) {
        SCOPED_TRACE(nameOf(rule) + ", " + label(p));
        EXPECT_NEAR(quadrature(q, p), exactIntegral(rule.shape, p), rule.tolerance);
      }
    }
    double worst = 0.0;
    for (const auto& p : monomials(rule, rule.degree + 1)) {
      worst = std::max(worst, std::abs(quadrature(q, p) - exactIntegral(rule.shape, p)));
    }
    EXPECT_GT(worst, 1e-6) << nameOf(rule) << " integrates degree " << rule.degree + 1;
  }
}

// The sums are the measure of the reference element, except where the truncated
// constants of the triangle and tetrahedron rules leave them just under it.
TEST(GaussQuadrature, WeightsSumToTheReferenceMeasure) {
  struct Sum {
    int nsd, elemType, elemDegree;
    double expected;
    bool bitExact;
  };
  // clang-format off
  const Sum sums[] = {
    {1, 0, 1, 2.0,                                         false},
    {1, 0, 2, 2.0,                                         false},
    {2, 0, 1, 4.0,                                         false},
    {2, 0, 2, 4.0,                                         false},
    {2, 1, 1, 0.5,                                         true},
    {2, 1, 2, 0.499999999999998,                           false},
    {3, 1, 1, 4 * (0.18162379004945 + 0.15170954328388),   false},
  };
  // clang-format on
  for (const Sum& s : sums) {
    SCOPED_TRACE(testing::Message() << s.nsd << " " << s.elemType << " " << s.elemDegree);
    const double sum = GaussQuadrature(s.nsd, s.elemType, s.elemDegree).gaussWeights.sum();
    if (s.bitExact) {
      EXPECT_EQ(sum, s.expected);
    } else {
      EXPECT_DOUBLE_EQ(sum, s.expected);
    }
  }
}

// Values that must be stored exactly as these doubles, at places that also fix the
// order of the points: 1.0 / sqrt(3.0), the Gauss-Legendre constants, the products
// of the 1D weights, and the triangle and tetrahedron literals and derived values.
TEST(GaussQuadrature, StoresTheRuleConstantsBitForBit) {
  struct Stored {
    const char* what;
    int nsd, elemType, elemDegree;
    bool weight;  // true: gaussWeights(row); false: gaussPoints(row, col)
    int row, col;
    double value;
  };
  // clang-format off
  const Stored stored[] = {
    // what                   nsd type deg weight row col value
    {"-g2",                    1,  0,  1,  false, 0,  0,  -0.57735026918962584},
    {"+g2",                    1,  0,  1,  false, 1,  0,   0.57735026918962584},
    {"2-point weight",         1,  0,  1,  true,  1,  0,   1.0},
    {"-g3",                    1,  0,  2,  false, 0,  0,  -0.7745966692414834},
    {"middle point",           1,  0,  2,  false, 1,  0,   0.0},
    {"+g3",                    1,  0,  2,  false, 2,  0,   0.7745966692414834},
    {"w5",                     1,  0,  2,  true,  0,  0,   0.55555555555555558},
    {"w8",                     1,  0,  2,  true,  1,  0,   0.88888888888888884},
    {"point 1 xi",             2,  0,  1,  false, 0,  0,   0.57735026918962584},
    {"point 2 eta",            2,  0,  1,  false, 1,  1,  -0.57735026918962584},
    {"point 3 xi",             2,  0,  1,  false, 2,  0,  -0.57735026918962584},
    {"point 2 xi",             2,  0,  2,  false, 1,  0,  -0.7745966692414834},
    {"point 2 eta",            2,  0,  2,  false, 1,  1,   0.0},
    {"point 4 eta",            2,  0,  2,  false, 3,  1,  -0.7745966692414834},
    {"w5 * w5",                2,  0,  2,  true,  0,  0,   0.30864197530864201},
    {"w5 * w8",                2,  0,  2,  true,  1,  0,   0.49382716049382713},
    {"w8 * w5",                2,  0,  2,  true,  3,  0,   0.49382716049382713},
    {"w8 * w8",                2,  0,  2,  true,  4,  0,   0.79012345679012341},
    {"centroid 1/3",           2,  1,  1,  false, 0,  1,   0.33333333333333331},
    {"point 2 xi",             2,  1,  1,  false, 1,  0,   0.6},
    {"point 2 eta",            2,  1,  1,  false, 1,  1,   0.2},
    {"-27/96",                 2,  1,  1,  true,  0,  0,  -0.28125},
    {"25/96",                  2,  1,  1,  true,  3,  0,   0.26041666666666669},
    {"a",                      2,  1,  2,  false, 0,  0,   0.101286507323456},
    {"1 - (a + a)",            2,  1,  2,  false, 1,  1,   0.79742698535308798},
    {"1 - (a + a)",            2,  1,  2,  false, 2,  0,   0.79742698535308798},
    {"b",                      2,  1,  2,  false, 3,  1,   0.470142064105115},
    {"1 - (b + b)",            2,  1,  2,  false, 4,  1,   0.059715871789770003},
    {"1 - (b + b)",            2,  1,  2,  false, 5,  0,   0.059715871789770003},
    {"centroid 1/3",           2,  1,  2,  false, 6,  0,   0.33333333333333331},
    {"P1",                     2,  1,  2,  true,  2,  0,   0.062969590272413},
    {"P2",                     2,  1,  2,  true,  3,  0,   0.066197076394253},
    {"centroid weight",        2,  1,  2,  true,  6,  0,   0.1125},
    {"t1",                     3,  1,  1,  false, 0,  0,  -0.34367339496724},
    {"t2",                     3,  1,  1,  false, 0,  2,  -0.96897981509829},
    {"t2",                     3,  1,  1,  false, 2,  0,  -0.96897981509829},
    {"t3",                     3,  1,  1,  false, 7,  1,  -0.78390550020314},
    {"t4",                     3,  1,  1,  false, 4,  2,   0.35171650060943},
    {"t4",                     3,  1,  1,  false, 6,  0,   0.35171650060943},
    {"first orbit weight",     3,  1,  1,  true,  3,  0,   0.18162379004945},
    {"second orbit weight",    3,  1,  1,  true,  4,  0,   0.15170954328388},
  };
  // clang-format on
  for (const Stored& s : stored) {
    SCOPED_TRACE(testing::Message() << s.what << " of " << s.nsd << " " << s.elemType << " "
                                    << s.elemDegree << ", row " << s.row);
    const GaussQuadrature q(s.nsd, s.elemType, s.elemDegree);
    EXPECT_EQ(s.weight ? q.gaussWeights(s.row) : q.gaussPoints(s.row, s.col), s.value);
  }
}

// The local node order is the order the element connectivity of a mesh follows.
TEST(GaussQuadrature, NodesAreTheReferenceElementsNodesInLocalOrder) {
  struct Nodes {
    int nsd, elemType, elemDegree;
    std::vector<double> coordinates;  // row by row
  };
  // clang-format off
  const Nodes nodes[] = {
    {1, 0, 1, {-1.0,
                1.0}},
    {1, 0, 2, {-1.0,
                0.0,
                1.0}},
    {2, 0, 1, {-1.0, -1.0,    1.0, -1.0,    1.0,  1.0,   -1.0,  1.0}},
    {2, 0, 2, {-1.0, -1.0,    1.0, -1.0,    1.0,  1.0,   -1.0,  1.0,
                0.0, -1.0,    1.0,  0.0,    0.0,  1.0,   -1.0,  0.0}},
    {2, 1, 1, { 0.0,  0.0,    1.0,  0.0,    0.0,  1.0}},
    {2, 1, 2, { 0.0,  0.0,    1.0,  0.0,    0.0,  1.0,
                0.5,  0.0,    0.5,  0.5,    0.0,  0.5}},
    {3, 1, 1, {-1.0, -1.0, -1.0,    1.0, -1.0, -1.0,   -1.0,  1.0, -1.0,   -1.0, -1.0,  1.0}},
  };
  // clang-format on
  for (const Nodes& n : nodes) {
    SCOPED_TRACE(testing::Message() << n.nsd << " " << n.elemType << " " << n.elemDegree);
    const GaussQuadrature q(n.nsd, n.elemType, n.elemDegree);
    ASSERT_EQ(static_cast<size_t>(q.coordinates.size()), n.coordinates.size());
    for (int i = 0; i < q.coordinates.rows(); ++i)
      for (int j = 0; j < q.nsd; ++j)
        EXPECT_EQ(q.coordinates(i, j), n.coordinates[i * q.nsd + j]) << "node " << i + 1;
  }
}

// A two-dimensional run builds its face rule with its own element type; lines
// depend on the degree alone.
TEST(GaussQuadrature, LineRulesIgnoreTheElementType) {
  for (int degree : {1, 2}) {
    const GaussQuadrature reference(1, 1, degree);
    for (int type : {0, 7}) {
      SCOPED_TRACE(testing::Message() << "degree " << degree << ", type " << type);
      const GaussQuadrature q(1, type, degree);
      EXPECT_EQ(q.elementType, type);
      ASSERT_EQ(q.nOfGauss, reference.nOfGauss);
      ASSERT_EQ(q.nOfNodes, reference.nOfNodes);
      EXPECT_EQ(q.gaussPoints, reference.gaussPoints);
      EXPECT_EQ(q.gaussWeights, reference.gaussWeights);
      EXPECT_EQ(q.coordinates, reference.coordinates);
    }
  }
}

}  // namespace
