// The geometry at a Gauss point: the physical point, the Jacobian, its determinant and inverse
// and dN/dx equal, bit for bit, what the Eigen products the assembly and the gradients were
// written with give (the point and J as products of dynamic matrices, dN/dx as the 2 x 2
// inverse times the dynamic reference derivatives), on distorted and turned meshes of all four
// elements, at the points of the element's own rule and of the finer rules of the error norms;
// and they describe the geometry: the measures add up to the area whatever the orientation,
// dN/dx reproduces the gradient of a linear field.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "element/elementcatalogue.h"
#include "element/gausslegendre.h"
#include "mesh/gausspointgeometry.h"
#include "systemsolve_meshes.h"

namespace {

using Eigen::MatrixXd;

bool sameBits(const double* a, const double* b, int n) {
  return std::memcmp(a, b, sizeof(double) * n) == 0;
}

// Straight, distorted (curved quadratic edges, both pivot orders of the Jacobian's LU) and
// turned grids, all filling a unit square.
// clang-format off
const testmeshes::Grid grids[] = {
  // nx  ny  jitter  angle     seed
  {3,    2,  0.0,    0.0,      1},
  {4,    3,  0.25,   0.0,      2},
  {3,    3,  0.15,   1.745329, 3},
  {2,    4,  0.2,    3.665191, 4},
};
// clang-format on

// The element's own rule and the Gauss-Legendre rules of 3 and 4 points per direction.
std::vector<GaussQuadrature> rulesOf(const ElementKind& element) {
  const GaussQuadrature own(2, element.elementType, element.elementDegree);
  return {own, gaussLegendreRule(own, 3), gaussLegendreRule(own, 4)};
}

TEST(GaussPointGeometry, EqualsThePlainProductsBitForBit) {
  for (const ElementKind& element : elementCatalogue()) {
    for (const GaussQuadrature& rule : rulesOf(element)) {
      const ShapeFunctions shape(rule);
      for (const testmeshes::Grid& grid : grids) {
        SCOPED_TRACE(std::string(element.label) + ", " + std::to_string(rule.nOfGauss) +
                     " points, jitter " + std::to_string(grid.jitter) + ", angle " +
                     std::to_string(grid.angle));
        const Mesh mesh = testmeshes::gridMesh(element.elementType, element.elementDegree, grid);
        GaussPointGeometry geometry(shape, rule.nOfNodes);
        const int k = rule.nOfNodes;
        MatrixXd Xe(k, 2), Xg(1, 2), dNRef(2, k), J(2, 2), dNx(2, k);
        for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
          geometry.gather(mesh, iElem);
          for (int i = 0; i < k; ++i) Xe.row(i) = mesh.X.row(int(mesh.T(iElem, i)));
          ASSERT_TRUE(sameBits(geometry.Xe.data(), Xe.data(), 2 * k));
          for (int g = 0; g < rule.nOfGauss; ++g) {
            geometry.at(g);
            Xg = shape.N.row(g) * Xe;
            dNRef << shape.Nxi.row(g), shape.Neta.row(g);
            J = dNRef * Xe;
            const double detJ = J.determinant();
            const Eigen::Matrix2d Jinv = J.inverse();
            dNx = Jinv * dNRef;
            ASSERT_TRUE(sameBits(geometry.Xg.data(), Xg.data(), 2)) << "element " << iElem;
            ASSERT_TRUE(sameBits(geometry.J.data(), J.data(), 4)) << "element " << iElem;
            ASSERT_TRUE(sameBits(&geometry.detJ, &detJ, 1)) << "element " << iElem;
            ASSERT_TRUE(sameBits(geometry.Jinv.data(), Jinv.data(), 4)) << "element " << iElem;
            ASSERT_TRUE(sameBits(geometry.dNx.data(), dNx.data(), 2 * k)) << "element " << iElem;
            EXPECT_EQ(geometry.measure, std::abs(detJ));
          }
        }
      }
    }
  }
}

// Summed over the elements, weight times |det J| is the area of the square, whatever the
// element's orientation; dN/dx applied to the nodal values of 2x - 3y + 1 gives (2, -3).
TEST(GaussPointGeometry, MeasuresAddUpToTheAreaAndLinearFieldsHaveTheirGradient) {
  for (const ElementKind& element : elementCatalogue()) {
    for (const GaussQuadrature& rule : rulesOf(element)) {
      const ShapeFunctions shape(rule);
      for (const testmeshes::Grid& grid : grids) {
        SCOPED_TRACE(std::string(element.label) + ", " + std::to_string(rule.nOfGauss) +
                     " points, jitter " + std::to_string(grid.jitter));
        Mesh mesh = testmeshes::gridMesh(element.elementType, element.elementDegree, grid);
        if (grid.seed % 2 == 0 && element.elementDegree == 1) {  // clockwise elements
          const int last = element.nOfNodes - 1;
          for (int e = 0; e < mesh.nOfElements; ++e) std::swap(mesh.T(e, 1), mesh.T(e, last));
        }
        GaussPointGeometry geometry(shape, rule.nOfNodes);
        double area = 0.0;
        for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
          geometry.gather(mesh, iElem);
          Eigen::VectorXd field(rule.nOfNodes);
          for (int a = 0; a < rule.nOfNodes; ++a) {
            field(a) = 2.0 * geometry.Xe(a, 0) - 3.0 * geometry.Xe(a, 1) + 1.0;
          }
          for (int g = 0; g < rule.nOfGauss; ++g) {
            geometry.at(g);
            area += rule.gaussWeights(g) * geometry.measure;
            const Eigen::Vector2d gradient = geometry.dNx * field;
            EXPECT_NEAR(gradient(0), 2.0, 1e-12);
            EXPECT_NEAR(gradient(1), -3.0, 1e-12);
          }
        }
        EXPECT_NEAR(area, 1.0, 1e-13);
      }
    }
  }
}

}  // namespace
