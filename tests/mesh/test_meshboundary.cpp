// The boundary of a mesh of the unit square found from its elements: the faces of the
// sides x = 0 and x = 1 in order along each side whatever the node numbering, the
// Dirichlet node, the mesh size, the tolerance of the sides and holes. The meshes that
// are refused are a table of whole runs (test_anymesh.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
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

// A node within 1e-9 of a side lies on it and one outside by no more than that is in
// the square; a column of elements 8e-7 wide is an ordinary part of the mesh.
TEST(MeshBoundary, NodesWithinTheToleranceOfASideLieOnIt) {
  Grid grid;
  grid.nx = 4;
  grid.ny = 4;
  const Mesh plain = withBoundary(gridMesh(1, 1, grid), 1, 1);
  struct Case {
    const char* label;
    int node;
    double x;
  };
  const Case cases[] = {
      {"side node 5e-10 inside", 10, 5e-10},
      {"side node 5e-10 outside", 10, -5e-10},
      {"corner 5e-10 beyond x = 1", 4, 1.0 + 5e-10},
      {"interior column 8e-7 from x = 0", 6, 8e-7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mesh mesh = gridMesh(1, 1, grid);
    for (int j = 0; j <= 4 && c.node == 6; ++j) mesh.X(5 * j + 1, 0) = c.x;
    mesh.X(c.node, 0) = c.x;
    const Mesh found = withBoundary(mesh, 1, 1);
    EXPECT_EQ(found.NBC, plain.NBC);
    EXPECT_EQ(found.DBC, plain.DBC);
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
