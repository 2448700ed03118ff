// The boundary of a mesh of the unit square found from its elements: the faces of the
// sides x = 0 and x = 1 in order along each side whatever the node numbering, the
// Dirichlet node, the mesh size, the tolerance of the sides, both its bound of 1e-6 and
// its share of the element size, and holes. The other meshes that are refused are a
// table of whole runs (test_anymesh.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "mesh/elementcheck.h"
#include "mesh/mesh.h"
#include "mesh/meshboundary.h"
#include "meshvariants.h"
#include "solved_problems.h"
#include "support.h"
#include "systemsolve_meshes.h"

namespace {

using Eigen::MatrixXd;
using solvedproblems::shippedMesh;
using testmeshes::Grid;
using testmeshes::gridMesh;
using namespace meshvariants;

const MeshFileNames files{"nodes.dat", "elements.dat"};

// The mesh with its boundary found.
Mesh withBoundary(Mesh mesh, int elemType, int elemDegree) {
  findUnitSquareBoundary(mesh, GaussQuadrature(2, elemType, elemDegree), files);
  return mesh;
}

Mesh withBoundary(const Mesh& mesh, const ElementKind& element) {
  return withBoundary(mesh, element.elementType, element.elementDegree);
}

// The faces, the Dirichlet node and the mesh size follow the nodes through any
// renumbering of nodes and elements: row for row the same faces, in the same order.
TEST(MeshBoundary, RenumberedMeshGivesTheSameFacesInTheNewNumbers) {
  for (const ElementKind& element : elementCatalogue()) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(element.label) + ", seed " + std::to_string(seed));
      const Mesh original = shippedMesh(element, 2);
      const Renumbered r = renumbered(original, element.nOfCorners, seed);
      const Mesh mesh = withBoundary(r.mesh, element);
      ASSERT_EQ(mesh.NBC.rows(), original.NBC.rows());
      ASSERT_EQ(mesh.NBC.cols(), original.NBC.cols());
      const int last = static_cast<int>(mesh.NBC.cols()) - 1;
      for (int f = 0; f < mesh.NBC.rows(); ++f) {
        for (int k = 0; k < last; ++k) {
          EXPECT_EQ(mesh.NBC(f, k), r.newNumber[static_cast<int>(original.NBC(f, k))])
              << "face " << f << ", node " << k;
        }
        EXPECT_EQ(mesh.NBC(f, last), original.NBC(f, last));
      }
      EXPECT_EQ(mesh.DBC(0, 0), r.newNumber[static_cast<int>(original.DBC(0, 0))]);
      EXPECT_EQ(mesh.meshSize, original.meshSize);
    }
  }
}

// On a jittered mesh with alternating diagonals the faces are found from the elements:
// the same faces as the grid's own, each side from the bottom up.
TEST(MeshBoundary, FacesRunCounterClockwiseFromTheBottomOfEachSide) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    Grid grid;
    grid.nx = 3;
    grid.ny = 4;
    grid.jitter = 0.15;
    const Mesh mesh = withBoundary(gridMesh(element, grid), element);
    ASSERT_EQ(mesh.nOfNeumannFaces, 8);
    const int last = element.elementDegree;
    for (int f = 0; f < 8; ++f) {
      const bool left = f < 4;
      const int first = static_cast<int>(mesh.NBC(f, 0)), end = static_cast<int>(mesh.NBC(f, last));
      const double low = (f % 4) / 4.0, high = (f % 4 + 1) / 4.0;
      EXPECT_EQ(mesh.NBC(f, last + 1), left ? 1 : 2);
      EXPECT_EQ(mesh.X(first, 0), left ? 0.0 : 1.0);
      EXPECT_EQ(mesh.X(end, 0), left ? 0.0 : 1.0);
      EXPECT_DOUBLE_EQ(mesh.X(first, 1), left ? high : low) << "face " << f;
      EXPECT_DOUBLE_EQ(mesh.X(end, 1), left ? low : high) << "face " << f;
      if (element.elementDegree == 2) {
        EXPECT_DOUBLE_EQ(mesh.X(static_cast<int>(mesh.NBC(f, 1)), 1), (low + high) / 2);
      }
    }
    EXPECT_EQ(mesh.DBC, Eigen::RowVector2d(0.0, 0.0));
    EXPECT_EQ(mesh.nOfDirchletNodes, 1);
  }
}

// The mesh size is the shortest edge between two corners of an element.
TEST(MeshBoundary, MeshSizeIsTheShortestElementEdge) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    Grid grid;
    grid.nx = 4;
    grid.ny = 5;
    const Mesh mesh = withBoundary(gridMesh(element, grid), element);
    EXPECT_DOUBLE_EQ(mesh.meshSize, 0.2);
  }
  Mesh mesh = gridMesh(1, 1, Grid{1, 1});
  mesh.X.conservativeResize(5, 2);
  mesh.X.row(4) << 0.75, 0.5;
  mesh.nOfNodes = 5;
  mesh.T.resize(4, 3);
  mesh.T << 0, 1, 4, 1, 3, 4, 3, 2, 4, 2, 0, 4;
  mesh.nOfElements = 4;
  EXPECT_DOUBLE_EQ(withBoundary(mesh, 1, 1).meshSize, std::sqrt(0.25 * 0.25 + 0.5 * 0.5));
}

// The grid of 4 x 4 cells of linear triangles, nodes numbered row by row from y = 0,
// x fastest: node 5 j + i at (i / 4, j / 4).
Mesh smallGrid() {
  Grid grid;
  grid.nx = 4;
  grid.ny = 4;
  return gridMesh(1, 1, grid);
}

// Moves the nodes of the column x = 1/4 of the small grid to x = `x`: the first column
// of elements becomes that wide.
void narrowFirstColumn(Mesh& mesh, double x) {
  for (int j = 0; j <= 4; ++j) mesh.X(5 * j + 1, 0) = x;
}

// A change to the small grid that keeps every node where the tolerance of the sides
// takes it: closer than min(1e-6, h/100) to its side or to the square, h the shortest
// edge of its elements (0.25 on the plain grid).
struct KeptCase {
  const char* label;
  void (*change)(Mesh&);
};

// clang-format off
const KeptCase keptCases[] = {
    {"side node 5e-10 off x = 0", [](Mesh& m) { m.X(10, 0) = 5e-10; }},
    {"side node 5e-7 off x = 0", [](Mesh& m) { m.X(10, 0) = 5e-7; }},
    {"side node 5e-7 outside x = 0", [](Mesh& m) { m.X(10, 0) = -5e-7; }},
    {"side node at x = 0.9999995", [](Mesh& m) { m.X(14, 0) = 0.9999995; }},
    {"side node 9.9e-7 off x = 0", [](Mesh& m) { m.X(10, 0) = 9.9e-7; }},
    {"corner 5e-7 beyond x = 1", [](Mesh& m) { m.X(4, 0) = 1.0 + 5e-7; }},
    {"corner 5e-7 below y = 0", [](Mesh& m) { m.X(0, 1) = -5e-7; }},
    {"corner at y = 0.9999995", [](Mesh& m) { m.X(24, 1) = 0.9999995; }},
    {"interior column 8e-7 from x = 0", [](Mesh& m) { narrowFirstColumn(m, 8e-7); }},
    {"side node 5e-7 off, first column 8e-5 wide", [](Mesh& m) {
       narrowFirstColumn(m, 8e-5);
       m.X(10, 0) = 5e-7;
     }},
    {"side node 9e-7 off, first column 1e-3 wide", [](Mesh& m) {
       narrowFirstColumn(m, 1e-3);
       m.X(10, 0) = 9e-7;
     }},
};
// clang-format on

// The faces found are the plain grid's: the moved nodes stay side nodes, the nodes of a
// thin column next to the side stay inner nodes.
TEST(MeshBoundary, NodesWithinTheToleranceOfASideLieOnIt) {
  const Mesh plain = withBoundary(smallGrid(), 1, 1);
  for (const KeptCase& c : keptCases) {
    SCOPED_TRACE(c.label);
    Mesh mesh = smallGrid();
    c.change(mesh);
    const Mesh found = withBoundary(mesh, 1, 1);
    EXPECT_EQ(found.NBC, plain.NBC);
    EXPECT_EQ(found.DBC, plain.DBC);
  }
}

// A change to the small grid that moves a node beyond the tolerance, and the message.
struct RefusedCase {
  const char* label;
  void (*change)(Mesh&);
  std::string message;
};

const std::string onSideRule =
    " (an element edge lies on the side when each of its nodes lies closer to it than min(1e-6, "
    "h/100), h the shortest edge of the node's elements)";
const std::string outsideRule =
    " lies outside the unit square [0, 1] x [0, 1] by min(1e-6, h/100) or more, h the shortest "
    "edge of its elements";

// clang-format off
const RefusedCase refusedCases[] = {
    {"side node 1.5e-6 off x = 0", [](Mesh& m) { m.X(10, 0) = 1.5e-6; },
     "elements.dat: the side x = 0 is not covered by element edges between node 6 (y = 0.25) "
     "and node 16 (y = 0.75)" + onSideRule},
    {"side node 1e-6 off x = 0, the bound itself", [](Mesh& m) { m.X(10, 0) = 1e-6; },
     "elements.dat: the side x = 0 is not covered by element edges between node 6 (y = 0.25) "
     "and node 16 (y = 0.75)" + onSideRule},
    {"side node 1.5e-6 off x = 1", [](Mesh& m) { m.X(14, 0) = 1.0 - 1.5e-6; },
     "elements.dat: the side x = 1 is not covered by element edges between node 10 (y = 0.25) "
     "and node 20 (y = 0.75)" + onSideRule},
    {"corner 1.5e-6 beyond x = 1", [](Mesh& m) { m.X(4, 0) = 1.0 + 1.5e-6; },
     "nodes.dat:6: node 5 at (1.0000015, 0)" + outsideRule},
    {"top corner at y = 0.9999985", [](Mesh& m) { m.X(20, 1) = 0.9999985; },
     "elements.dat: the side x = 0 is not covered by element edges between node 21 "
     "(y = 0.9999985) and y = 1" + onSideRule},
    {"side node 9e-7 off, first column 8e-5 wide", [](Mesh& m) {
       narrowFirstColumn(m, 8e-5);
       m.X(10, 0) = 9e-7;
     },
     "elements.dat: the side x = 0 is not covered by element edges between node 6 (y = 0.25) "
     "and node 16 (y = 0.75)" + onSideRule},
    {"corner 9e-7 beyond x = 0, first column 8e-5 wide", [](Mesh& m) {
       narrowFirstColumn(m, 8e-5);
       m.X(0, 0) = -9e-7;
     },
     "nodes.dat:2: node 1 at (-9e-07, 0)" + outsideRule},
};
// clang-format on

// At 1e-6 or farther, or at a hundredth of the shortest edge of its elements or farther,
// a node is off its side or outside the square.
TEST(MeshBoundary, NodesBeyondTheToleranceOfASideAreOffIt) {
  for (const RefusedCase& c : refusedCases) {
    SCOPED_TRACE(c.label);
    Mesh mesh = smallGrid();
    c.change(mesh);
    try {
      withBoundary(mesh, 1, 1);
      ADD_FAILURE() << "accepted";
    } catch (const RunError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// A structured mesh whose coordinates are summed step by step in single precision, as a
// generator working in float makes them: the side x = 1 and the top lie 1.2e-7 beyond 1.
// For every element, the faces found are those of the exact grid.
TEST(MeshBoundary, MeshInSinglePrecisionHasTheFacesOfTheExactMesh) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    Grid grid;
    grid.nx = 10;
    grid.ny = 10;
    const Mesh exact = withBoundary(gridMesh(element, grid), element);
    const int steps = grid.nx * element.elementDegree;
    std::vector<double> summed(steps + 1, 0.0);
    float sum = 0.0f;
    for (int k = 1; k <= steps; ++k) summed[k] = sum += 1.0f / static_cast<float>(steps);
    Mesh mesh = gridMesh(element, grid);
    for (int i = 0; i < mesh.nOfNodes; ++i) {
      for (int d = 0; d < 2; ++d) mesh.X(i, d) = summed[std::lround(exact.X(i, d) * steps)];
    }
    ASSERT_GT(summed[steps], 1.0 + 1e-7);
    const Mesh found = withBoundary(mesh, element);
    EXPECT_EQ(found.NBC, exact.NBC);
    EXPECT_EQ(found.DBC, exact.DBC);
  }
}

// A change to a small grid mesh that leaves an element degenerate or nearly so, and the
// refusal of the full check of degenerate elements ("" when it passes).
struct DegenerateCase {
  const char* label;
  int elemType, elemDegree, divisions;
  void (*change)(Mesh&);
  std::string message;
};

const std::string element1 = "elements.dat:2: element 1 is degenerate: its Jacobian determinant ";

// The grids number their nodes row by row from y = 0, x fastest: node 4 is the centre of
// a 2 x 2 grid of linear elements, node 1 the middle of the bottom edge of a 1 x 1 grid of
// 6-node triangles.
// clang-format off
const DegenerateCase degenerateCases[] = {
    {"triangle flattened onto the bottom side", 1, 1, 2, [](Mesh& m) { m.X.row(4) << 0.5, 0; },
     element1 + "is 0 at its Gauss point 1"},
    {"triangle 1e-11 high", 1, 1, 2, [](Mesh& m) { m.X.row(4) << 0.5, 1e-11; }, ""},
    {"quadrilateral with a reflex corner", 0, 1, 2, [](Mesh& m) { m.X.row(4) << 0.15, 0.15; },
     element1 + "is 0.01875 at its Gauss point 2 but -0.00650907 at its Gauss point 1"},
    {"crossed quadrilateral", 0, 1, 2, [](Mesh& m) { m.X.row(4) << -0.2, 0.7; },
     element1 + "is -0.00122595 at its Gauss point 3 but 0.0132078 at its Gauss point 1"},
    {"6-node triangle with straight corners, folded at a mid-side node", 1, 2, 1,
     [](Mesh& m) { m.X(1, 0) = 0.2; },
     element1 + "is -0.2 at its node 1 (local node 1) but 0.164631 at its Gauss point 1"},
};
// clang-format on

// The elements whose sides are straight are shown nondegenerate from the corners and
// the others left to the full check: the boundary is refused exactly where that check
// refuses the mesh, an element of nearly no area included.
TEST(MeshBoundary, DegenerateElementsAreRefusedAsTheFullCheckRefusesThem) {
  for (const DegenerateCase& c : degenerateCases) {
    SCOPED_TRACE(c.label);
    Mesh mesh = gridMesh(c.elemType, c.elemDegree, Grid{c.divisions, c.divisions});
    c.change(mesh);
    const GaussQuadrature gaussElem(2, c.elemType, c.elemDegree);
    std::string full, boundary;
    try {
      requireNondegenerateElements(mesh, gaussElem, files.elements);
    } catch (const RunError& error) {
      full = error.what();
    }
    try {
      findUnitSquareBoundary(mesh, gaussElem, files);
    } catch (const RunError& error) {
      boundary = error.what();
    }
    EXPECT_EQ(full, c.message);
    EXPECT_EQ(boundary, c.message);
  }
}

// Per face its side index, then x and y of each of its nodes.
MatrixXd faceCoordinates(const Mesh& mesh) {
  const int nodesPerFace = static_cast<int>(mesh.NBC.cols()) - 1;
  MatrixXd faces(mesh.NBC.rows(), 1 + 2 * nodesPerFace);
  for (int f = 0; f < mesh.NBC.rows(); ++f) {
    faces(f, 0) = mesh.NBC(f, nodesPerFace);
    for (int k = 0; k < nodesPerFace; ++k) {
      faces.block(f, 1 + 2 * k, 1, 2) = mesh.X.row(static_cast<int>(mesh.NBC(f, k)));
    }
  }
  return faces;
}

// Holes inside the square, one of them a cut of no width: their boundaries carry no
// face, the sides keep all of theirs.
TEST(MeshBoundary, HolesInsideTheSquareCarryNoFace) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    Grid grid;
    grid.nx = 4;
    grid.ny = 4;
    const Mesh full = gridMesh(element, grid);
    const Mesh plain = withBoundary(full, element);
    const Mesh holed = withBoundary(withCentralHole(full, element.nOfCorners), element);
    EXPECT_EQ(faceCoordinates(holed), faceCoordinates(plain));
    const Mesh cut = withBoundary(withCut(full, element.nOfCorners), element);
    EXPECT_GT(cut.nOfNodes, full.nOfNodes);
    EXPECT_EQ(cut.NBC, plain.NBC);
  }
}

}  // namespace
