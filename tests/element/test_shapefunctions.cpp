// Shape functions: the Kronecker property at the element's own nodes, partition of
// unity, derivatives against finite differences, zero tables for unused directions
// and a few rows known by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"

namespace {

using Eigen::MatrixXd;

struct Element {
  std::string name;
  int nsd, elemType, elemDegree;
};

// The lines of the faces, the plane elements of the catalogue and the tetrahedron.
std::vector<Element> allElements() {
  std::vector<Element> elements = {{"2-node line", 1, 1, 1}, {"3-node line", 1, 1, 2}};
  for (const ElementKind& kind : elementCatalogue()) {
    elements.push_back({kind.label, 2, kind.elementType, kind.elementDegree});
  }
  elements.push_back({"4-node tetrahedron", 3, 1, 1});
  return elements;
}

const std::vector<Element> elements = allElements();

// The element's rule with its Gauss points replaced by `points` (one point per row),
// so the tables are evaluated there.
GaussQuadrature ruleAt(const Element& e, const MatrixXd& points) {
  GaussQuadrature q(e.nsd, e.elemType, e.elemDegree);
  q.gaussPoints = points;
  q.nOfGauss = static_cast<int>(points.rows());
  return q;
}

// The derivative tables in the order of the reference coordinates.
std::vector<const MatrixXd*> derivatives(const ShapeFunctions& s) {
  return {&s.Nxi, &s.Neta, &s.Nzeta};
}

double maxAbs(const MatrixXd& m) { return m.size() == 0 ? 0.0 : m.cwiseAbs().maxCoeff(); }

TEST(ShapeFunctions, EachFunctionIsOneAtItsOwnNodeAndZeroAtTheOthers) {
  for (const Element& e : elements) {
    SCOPED_TRACE(e.name);
    const GaussQuadrature reference(e.nsd, e.elemType, e.elemDegree);
    const ShapeFunctions s(ruleAt(e, reference.coordinates));
    ASSERT_EQ(s.N.rows(), reference.nOfNodes);
    ASSERT_EQ(s.N.cols(), reference.nOfNodes);
    EXPECT_LE(maxAbs(s.N - MatrixXd::Identity(reference.nOfNodes, reference.nOfNodes)), 1e-15)
        << s.N;
  }
}

TEST(ShapeFunctions, ValuesSumToOneAndDerivativesToZeroAtEveryGaussPoint) {
  for (const Element& e : elements) {
    SCOPED_TRACE(e.name);
    const ShapeFunctions s(GaussQuadrature(e.nsd, e.elemType, e.elemDegree));
    ASSERT_GT(s.N.rows(), 0);
    EXPECT_LE(maxAbs(s.N.rowwise().sum().array() - 1.0), 1e-15);
    for (const MatrixXd* d : derivatives(s)) EXPECT_LE(maxAbs(d->rowwise().sum()), 1e-14);
  }
}

// Central differences are exact for polynomials of degree 2, so the only error left is
// the rounding of the values, about 1e-16 / h.
TEST(ShapeFunctions, DerivativesMatchCentralDifferencesAtEveryGaussPoint) {
  const double h = 1e-5;
  for (const Element& e : elements) {
    const GaussQuadrature q(e.nsd, e.elemType, e.elemDegree);
    const ShapeFunctions s(q);
    for (int direction = 0; direction < e.nsd; ++direction) {
      SCOPED_TRACE(testing::Message() << e.name << ", direction " << direction);
      MatrixXd plus = q.gaussPoints, minus = q.gaussPoints;
      plus.col(direction).array() += h;
      minus.col(direction).array() -= h;
      const MatrixXd difference =
          (ShapeFunctions(ruleAt(e, plus)).N - ShapeFunctions(ruleAt(e, minus)).N) / (2 * h);
      EXPECT_LE(maxAbs(difference - *derivatives(s)[direction]), 1e-9);
    }
  }
}

// Lines have no eta or zeta direction and plane elements no zeta direction; their
// derivative tables are zero matrices of the full size.
TEST(ShapeFunctions, DerivativesOfUnusedDirectionsAreZeroTablesOfFullSize) {
  for (const Element& e : elements) {
    SCOPED_TRACE(e.name);
    const GaussQuadrature q(e.nsd, e.elemType, e.elemDegree);
    const ShapeFunctions s(q);
    const auto tables = derivatives(s);
    for (int direction = 0; direction < 3; ++direction) {
      const MatrixXd& d = *tables[direction];
      EXPECT_EQ(d.rows(), q.nOfGauss);
      EXPECT_EQ(d.cols(), q.nOfNodes);
      if (direction >= e.nsd) {
        EXPECT_EQ(maxAbs(d), 0.0) << "direction " << direction;
      } else {
        EXPECT_GT(maxAbs(d), 0.0) << "direction " << direction;
      }
    }
  }
}

// Rows worked out by hand at points of the rules themselves.
TEST(ShapeFunctions, KnownRowsAtGaussPoints) {
  struct Row {
    const char* what;
    int nsd, elemType, elemDegree;
    int table;  // 0 = N, 1 = Nxi, 2 = Neta
    int gaussPoint;
    std::vector<double> values;
  };
  const double ninth = 1.0 / 9.0;
  // clang-format off
  const Row rows[] = {
    {"6-node triangle N at the centroid", 2, 1, 2, 0, 6,
     {-ninth, -ninth, -ninth, 4 * ninth, 4 * ninth, 4 * ninth}},
    {"3-node line N at xi = 0",           1, 1, 2, 0, 1, {0.0, 1.0, 0.0}},
    {"3-node line Nxi at xi = 0",         1, 1, 2, 1, 1, {-0.5, 0.0, 0.5}},
    {"3-node triangle Nxi",               2, 1, 1, 1, 0, {-1.0, 1.0, 0.0}},
    {"3-node triangle Nxi",               2, 1, 1, 1, 3, {-1.0, 1.0, 0.0}},
    {"3-node triangle Neta",              2, 1, 1, 2, 0, {-1.0, 0.0, 1.0}},
    {"3-node triangle Neta",              2, 1, 1, 2, 3, {-1.0, 0.0, 1.0}},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.what << ", Gauss point " << r.gaussPoint + 1);
    const ShapeFunctions s(GaussQuadrature(r.nsd, r.elemType, r.elemDegree));
    const MatrixXd* tables[] = {&s.N, &s.Nxi, &s.Neta};
    const MatrixXd& table = *tables[r.table];
    ASSERT_EQ(static_cast<size_t>(table.cols()), r.values.size());
    for (int k = 0; k < table.cols(); ++k)
      EXPECT_NEAR(table(r.gaussPoint, k), r.values[k], 1e-15) << "node " << k + 1;
  }
}

// The face tables of a quadrilateral run come from a line rule built with type 0.
TEST(ShapeFunctions, LineTablesIgnoreTheElementType) {
  for (int degree : {1, 2}) {
    const ShapeFunctions reference(GaussQuadrature(1, 1, degree));
    for (int type : {0, 7}) {
      SCOPED_TRACE(testing::Message() << "degree " << degree << ", type " << type);
      const ShapeFunctions s(GaussQuadrature(1, type, degree));
      ASSERT_EQ(s.N.rows(), reference.N.rows());
      ASSERT_EQ(s.N.cols(), reference.N.cols());
      EXPECT_EQ(s.N, reference.N);
      EXPECT_EQ(s.Nxi, reference.Nxi);
      EXPECT_EQ(s.Neta, reference.Neta);
      EXPECT_EQ(s.Nzeta, reference.Nzeta);
    }
  }
}

}  // namespace
