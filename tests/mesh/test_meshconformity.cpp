// The conformity check: hanging nodes, elements lying over others and folds are refused
// with the element, the nodes and their places; the conforming meshes next to them, a
// crack and meshes with holes pass, whichever way round their elements are listed; and
// the whole check after reading refuses them alike.

#include <gtest/gtest.h>

#include <cmath>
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

// A fan of n triangles around node 0 at the centre of the square, rim nodes 1 .. n
// counter-clockwise: every spoke has its lower corner node at the centre.
Mesh fan(int n) {
  Mesh m;
  m.T.resize(0, 3);
  addNode(m, 0.5, 0.5);
  for (int k = 0; k < n; ++k) {
    const double angle = 2 * M_PI * k / n;
    addNode(m, 0.5 + 0.4 * std::cos(angle), 0.5 + 0.4 * std::sin(angle));
  }
  for (int k = 0; k < n; ++k) addElement(m, {0, 1 + k, 1 + (k + 1) % n});
  return m;
}

Mesh withElementAgain(Mesh m, int e) {
  std::vector<int> nodes;
  for (int k = 0; k < m.T.cols(); ++k) nodes.push_back(static_cast<int>(m.T(e, k)));
  addElement(m, nodes);
  return m;
}

// The grid with element `first` listed again before all others and element `last` again
// after them: the two repeats lie in different halves of the element list, the earlier
// listed one at higher nodes.
Mesh withRepeatsAroundIt(int elemType, int divisions, int first, int last) {
  Mesh m = gridMesh(elemType, 1, Grid{divisions, divisions});
  std::vector<int> order{first};
  for (int e = 0; e < m.nOfElements; ++e) order.push_back(e);
  order.push_back(last);
  keepElements(m, order);
  return m;
}

// A triangle grid with two inner nodes moved across their neighbours, one near the
// bottom (low node numbers) and one near the top.
Mesh withTwoFolds() {
  Mesh m = gridMesh(1, 1, Grid{12, 12});
  m.X(2 * 13 + 3, 0) += 2.0 / 12;
  m.X(10 * 13 + 8, 0) += 2.0 / 12;
  return m;
}

// A quadrilateral grid with one more quadrilateral lying over inner cells.
Mesh withQuadrilateralOverInnerCells() {
  Mesh m = gridMesh(0, 1, Grid{16, 16});
  const int base = m.nOfNodes;
  for (const auto& p : {Eigen::Vector2d(0.4, 0.45), {0.6, 0.45}, {0.6, 0.65}, {0.4, 0.65}}) {
    addNode(m, p(0), p(1));
  }
  addElement(m, {base, base + 1, base + 2, base + 3});
  return m;
}

struct MatchingCase {
  const char* label;
  int elemType;
  std::function<Mesh()> mesh;
  bool whole;  // the whole check after reading, else the conformity check alone
  std::string message;
};

// clang-format off
const MatchingCase matchingCases[] = {
    {"a fan of 6 triangles, one listed again", 1, [] { return withElementAgain(fan(6), 2); },
     true, "elements.dat:8: element 7 repeats element 3: both have the same corner nodes"},
    {"a fan of 12 triangles, one listed again: many edges at the centre", 1,
     [] { return withElementAgain(fan(12), 2); }, true,
     "elements.dat:14: element 13 repeats element 3: both have the same corner nodes"},
    {"a fan of 12 triangles and one more on a spoke", 1,
     [] {
       Mesh m = fan(12);
       addNode(m, 0.45, 0.6);
       addElement(m, {0, 4, 13});
       return m;
     },
     true,
     "elements.dat:14: the edge from node 5 to node 1 belongs to more than two elements: element "
     "3, element 4 and element 13"},
    {"a fan of 12 triangles, one turned over its neighbour", 1,
     [] {
       Mesh m = fan(12);
       m.X.row(5) = 0.5 * (m.X.row(3) + m.X.row(0));
       return m;
     },
     false,
     "elements.dat:5: element 4 folds over element 3: the two lie on the same side of the edge "
     "from node 5 at (0.5, 0.9) to node 1 at (0.5, 0.5), which they share"},
    {"quadrilaterals listed again before and after the others", 0,
     [] { return withRepeatsAroundIt(0, 16, 200, 0); }, true,
     "elements.dat:259: element 258 repeats element 2: both have the same corner nodes"},
    {"triangles listed again before and after the others, in a large mesh", 1,
     [] { return withRepeatsAroundIt(1, 100, 15000, 0); }, true,
     "elements.dat:20003: element 20002 repeats element 2: both have the same corner nodes"},
    {"two folds", 1, withTwoFolds, false,
     "elements.dat:33: element 32 folds over element 30: the two lie on the same side of the "
     "edge from node 17 at (0.25, 0.0833333) to node 30 at (0.416667, 0.166667), which they "
     "share"},
    {"a quadrilateral over inner cells of a mesh of many elements", 0,
     withQuadrilateralOverInnerCells, true,
     "elements.dat:258: element 257 overlaps element 120: the edge from node 290 at (0.4, 0.45) "
     "to node 291 at (0.6, 0.45) belongs to no other element, yet element 120 lies on its outer "
     "side"},
};
// clang-format on

// The edges are matched at their lower corner node and the checks report the first
// fault by that node, then by element, whichever half of the elements or of the nodes it
// lies in and however many edges meet at the node.
TEST(MeshConformity, TheFirstFaultByLowerCornerNodeIsReported) {
  for (const MatchingCase& c : matchingCases) {
    SCOPED_TRACE(c.label);
    const ElementKind& element = *findElement(c.elemType, 1);
    const Mesh mesh = c.mesh();
    EXPECT_EQ(c.whole ? refusalOfTheWholeCheck(mesh, element) : refusal(mesh, element), c.message);
  }
}

}  // namespace
