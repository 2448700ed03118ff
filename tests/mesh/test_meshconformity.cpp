// The conformity check: hanging nodes, elements lying over others and folds are refused
// with the element, the nodes and their places; the conforming meshes next to them, a
// crack and meshes with holes pass, whichever way round their elements are listed; and
// the whole check after reading refuses them alike.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "mesh/meshboundary.h"
#include "mesh/meshconformity.h"
#include "meshvariants.h"
#include "systemsolve_meshes.h"

namespace {

using testmeshes::Grid;
using testmeshes::gridMesh;
using namespace meshvariants;

const MeshFileNames files{"nodes.dat", "elements.dat"};

// The error of the check, or "" when the mesh passes.
std::string refusal(const Mesh& mesh, const ElementKind& element) {
  try {
    requireConformingMesh(mesh, element.nOfCorners, files);
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

// The same of every check after reading, the boundary's and this one on one walk of the
// element edges.
std::string refusalOfTheWholeCheck(Mesh mesh, const ElementKind& element) {
  try {
    checkUnitSquareMesh(mesh, GaussQuadrature(2, element.elementType, element.elementDegree),
                        files);
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

// The mesh with every other element listed clockwise: the two elements of an edge then
// run along it the same way or opposite ways.
Mesh everyOtherClockwise(Mesh mesh, int corners) {
  const Eigen::MatrixXd T = mesh.T;
  for (int e = 1; e < mesh.nOfElements; e += 2) {
    for (int k = 0; k < corners; ++k) mesh.T(e, k) = T(e, (corners - k) % corners);
  }
  return mesh;
}

struct Case {
  const char* label;
  int elemType, elemDegree, divisions;
  std::function<void(Mesh&)> change;
  std::string message;  // "" when the mesh is conforming
};

const std::string notConforming =
    ", which belongs to no other element: a hanging node (the mesh "
    "is not conforming)";

// clang-format off
const Case cases[] = {
    {"quadrilateral split in four, hanging nodes on its neighbours", 0, 1, 2,
     refineFirstQuadrilateral,
     "elements.dat:3: element 2 has node 11 at (0.5, 0.25) inside the edge from node 5 at "
     "(0.5, 0.5) to node 2 at (0.5, 0)" + notConforming},
    {"triangle split in four, hanging nodes on its neighbours", 1, 1, 2, refineFirstTriangle,
     "elements.dat:3: element 2 has node 12 at (0.25, 0.25) inside the edge from node 1 at "
     "(0, 0) to node 5 at (0.5, 0.5)" + notConforming},
    {"a quadrilateral lying over four cells, sharing no edge", 0, 1, 4,
     [](Mesh& m) {
       for (const auto& p : {Eigen::Vector2d(0.125, 0.125), {0.625, 0.125}, {0.625, 0.625},
                             {0.125, 0.625}}) {
         addNode(m, p(0), p(1));
       }
       addElement(m, {25, 26, 27, 28});
     },
     "elements.dat:18: element 17 overlaps element 2: the edge from node 26 at (0.125, 0.125) "
     "to node 27 at (0.625, 0.125) belongs to no other element, yet element 2 lies on its "
     "outer side"},
    {"an inner node moved across its neighbours: triangles fold", 1, 1, 4,
     [](Mesh& m) { m.X(12, 0) = 0.8; },
     "elements.dat:15: element 14 folds over element 13: the two lie on the same side of the "
     "edge from node 9 at (0.75, 0.25) to node 13 at (0.8, 0.5), which they share"},
    {"the same, every other element listed clockwise", 1, 1, 4,
     [](Mesh& m) {
       m.X(12, 0) = 0.8;
       m = everyOtherClockwise(m, 3);
     },
     "elements.dat:15: element 14 folds over element 13: the two lie on the same side of the "
     "edge from node 9 at (0.75, 0.25) to node 13 at (0.8, 0.5), which they share"},
    {"every cell split in four: conforming", 0, 1, 4, [](Mesh&) {}, ""},
    {"every other element listed clockwise: conforming", 0, 1, 4,
     [](Mesh& m) { m = everyOtherClockwise(m, 4); }, ""},
    {"a cut of no width: a crack", 0, 2, 4, [](Mesh& m) { m = withCut(m, 4); }, ""},
    {"a hole", 1, 2, 4, [](Mesh& m) { m = withCentralHole(m, 3); }, ""},
};
// clang-format on

TEST(MeshConformity, NonConformingMeshesAreRefusedAndTheirConformingNeighboursPass) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mesh mesh = gridMesh(c.elemType, c.elemDegree, Grid{c.divisions, c.divisions});
    c.change(mesh);
    const ElementKind& element = *findElement(c.elemType, c.elemDegree);
    EXPECT_EQ(refusal(mesh, element), c.message);
    EXPECT_EQ(refusalOfTheWholeCheck(mesh, element), c.message);
  }
}

}  // namespace
