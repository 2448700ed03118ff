// The degenerate-element check: the sign of the Jacobian determinant at the Gauss
// points and at the nodes of every element, on valid meshes of every element in both
// orientations and on a table of collapsed, crossed and folded elements.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/elementcheck.h"
#include "mesh/mesh.h"
#include "systemsolve_meshes.h"

namespace {

using testmeshes::Grid;
using testmeshes::gridMesh;
using testmeshes::meshOf;

// The error of the check, or "" when the mesh passes.
std::string refusal(const Mesh& mesh, int elemType, int elemDegree) {
  try {
    requireNondegenerateElements(mesh, GaussQuadrature(2, elemType, elemDegree), "elements.dat");
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

// The same mesh with every element listed the other way round: corners reversed, and
// the mid-side nodes of the reversed edges in their new order.
Mesh reversed(Mesh mesh, int corners) {
  const Eigen::MatrixXd T = mesh.T;
  const bool quadratic = T.cols() > corners;
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < corners; ++k) {
      mesh.T(e, k) = T(e, (corners - k) % corners);
      if (quadratic) mesh.T(e, corners + k) = T(e, corners + corners - 1 - k);
    }
  }
  return mesh;
}

TEST(DegenerateElements, ValidMeshesPassInEitherOrientation) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    Grid grid;
    grid.nx = 4;
    grid.ny = 3;
    grid.jitter = 0.15;
    const Mesh mesh = gridMesh(element, grid);
    const int type = element.elementType, degree = element.elementDegree;
    EXPECT_EQ(refusal(mesh, type, degree), "");
    EXPECT_EQ(refusal(reversed(mesh, element.nOfCorners), type, degree), "");
  }
}

// A mid-side node moved from (0.5, 0) to (0.2, 0) folds the 6-node triangle at its
// first corner: the map turns back on itself along the edge there, while the
// determinant stays positive at all seven Gauss points.
TEST(DegenerateElements, FoldAtANodeIsFoundWhereTheGaussPointsMissIt) {
  const Mesh folded =
      meshOf({{0, 0}, {1, 0}, {0, 1}, {0.2, 0}, {0.5, 0.5}, {0, 0.5}}, {{0, 1, 2, 3, 4, 5}});
  const GaussQuadrature gaussElem(2, 1, 2);
  const ShapeFunctions shape(gaussElem);
  for (int g = 0; g < gaussElem.nOfGauss; ++g) {
    Eigen::Matrix2d J;
    J.row(0) = shape.Nxi.row(g) * folded.X;
    J.row(1) = shape.Neta.row(g) * folded.X;
    EXPECT_GT(J.determinant(), 0.0) << "Gauss point " << g + 1;
  }
  EXPECT_EQ(refusal(folded, 1, 2),
            "elements.dat:2: element 1 is degenerate: its Jacobian determinant is -0.2 at its "
            "node 1 (local node 1) but 0.164631 at its Gauss point 1");
}

TEST(DegenerateElements, CollapsedCrossedAndFoldedElementsAreNamed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* label;
    int elemType, elemDegree;
    std::vector<std::vector<double>> nodes;
    std::vector<std::vector<int>> elements;
    std::string message;
  };
  const std::string element2 = "elements.dat:3: element 2 is degenerate: its Jacobian determinant ";
  // clang-format off
  const Case cases[] = {
      {"collinear triangle", 1, 1,
       {{0, 0}, {1, 0}, {0, 1}, {2, 0}}, {{0, 1, 2}, {0, 1, 3}},
       element2 + "is 0 at its Gauss point 1"},
      {"triangle naming one node twice", 1, 1,
       {{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}, {0, 1, 1}},
       element2 + "is 0 at its Gauss point 1"},
      {"crossed quadrilateral", 0, 1,
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 3}, {0, 1, 3, 2}},
       element2 + "is 0.144338 at its Gauss point 2 but -0.144338 at its Gauss point 1"},
      {"quadrilateral with a reflex corner", 0, 1,
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.2, 0.2}}, {{0, 1, 2, 3}, {0, 1, 4, 3}},
       element2 + "is 0.05 at its Gauss point 2 but -0.0654701 at its Gauss point 1"},
      {"8-node quadrilateral folded at a corner, positive at its Gauss points", 0, 2,
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}, {0.8, 0}},
       {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 8, 5, 6, 7}},
       element2 + "is -0.05 at its node 2 (local node 2) but 0.45619 at its Gauss point 1"},
      {"node at an undefined place", 1, 1,
       {{0, 0}, {1, 0}, {0, 1}, {nan, 0.5}}, {{0, 1, 2}, {1, 3, 2}},
       element2 + "is nan at its Gauss point 1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(refusal(meshOf(c.nodes, c.elements), c.elemType, c.elemDegree), c.message);
  }
}

// Curved quadratic elements whose determinant is positive at every node and Gauss point
// but not in between are found by bounding it over the whole element; curved elements
// that are positive everywhere pass.
TEST(DegenerateElements, CurvedElementsAreBoundedBetweenTheirSamplePoints) {
  struct Case {
    const char* label;
    int elemType;
    std::vector<std::vector<double>> nodes;
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"6-node triangle folded between its points", 1,
       {{0, 0}, {1, 0}, {0, 1}, {0.39, 0.09}, {0.47, 0.9}, {0.35, 0.56}},
       "elements.dat:2: element 1 is degenerate: its Jacobian determinant is -0.1022 at the point "
       "(0, 0.25) of its reference element, between its nodes and Gauss points"},
      {"8-node quadrilateral folded between its points", 0,
       {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0.47, -0.96}, {0.9, -0.17}, {0.42, 1.38}, {-0.89, 0.37}},
       "elements.dat:2: element 1 is degenerate: its Jacobian determinant is -0.0364444 at the "
       "point (1, -0.333333) of its reference element, between its nodes and Gauss points"},
      {"6-node triangle with a curved side, valid", 1,
       {{0, 0}, {1, 0}, {0, 1}, {0.5, -0.1}, {0.55, 0.55}, {0, 0.5}}, ""},
      {"8-node quadrilateral with curved sides, valid", 0,
       {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1.2}, {1.1, 0}, {0, 1}, {-1, 0.2}}, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<int> element;
    for (int k = 0; k < static_cast<int>(c.nodes.size()); ++k) element.push_back(k);
    EXPECT_EQ(refusal(meshOf(c.nodes, {element}), c.elemType, 2), c.message);
  }
}

}  // namespace
