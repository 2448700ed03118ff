// Whole runs on meshes other than the shipped ones: a shipped mesh renumbered at
// random solves to the original's solution node for node, meshes with holes, curved
// elements and side nodes just off their sides solve right, and meshes that are not
// conforming meshes of the unit square stop the run with their reason, exit status 1
// and no result file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "mesh/mesh.h"
#include "meshvariants.h"
#include "solved_problems.h"
#include "support.h"
#include "systemsolve_meshes.h"

namespace {

namespace fs = std::filesystem;
using solvedproblems::shippedMesh;
using testmeshes::Grid;
using testmeshes::gridMesh;
using testsupport::ScratchDir;
using testsupport::Section;
using namespace meshvariants;

// A run of the solver on one mesh written as nodes.dat and elements.dat in a scratch
// directory of its own, with the results below results/ there.
class MeshRun {
 public:
  MeshRun(const Mesh& mesh, const ElementKind& element) {
    writeMeshFiles(mesh, scratch.path() / "nodes.dat", scratch.path() / "elements.dat");
    const std::vector<std::string> options = {
        "--element",     element.shapeWord, "--degree",   std::to_string(element.elementDegree),
        "--nodes",       "nodes.dat",       "--elements", "elements.dat",
        "--output-root", "results"};
    const std::string config = configurationName(element);
    dataFile = scratch.path() / "results" / "Matlab_Postprocessing" / ("Dalo" + config) /
               ("Results" + config + "_nodes.dat");
    result = testsupport::runProgram(testsupport::binDir() / "poisson", scratch.path(), options);
  }

  std::map<std::string, Section> data() const {
    return testsupport::sectionsOf(testsupport::readFile(dataFile));
  }

  bool wroteNothing() const {
    const fs::path results = scratch.path() / "results";
    if (!fs::exists(results)) return true;
    for (const auto& entry : fs::recursive_directory_iterator(results)) {
      if (!entry.is_directory()) return false;
    }
    return true;
  }

  ScratchDir scratch;
  fs::path dataFile;
  testsupport::RunResult result;
};

// u = x at every node to `tolerance` (rounding by default), and the gradient (1, 0) at
// every Gauss point to ten times that.
void expectPatchSolution(const std::map<std::string, Section>& data, double tolerance = 1e-12) {
  const auto& nodes = data.at("NODES").rows;
  const auto& U = data.at("NODAL_SOLUTION_U").rows;
  ASSERT_EQ(U.size(), nodes.size());
  double uError = 0.0, gradientError = 0.0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    uError = std::max(uError, std::abs(U[i].at(0) - nodes[i].at(0)));
  }
  for (const auto& gradient : data.at("VELOCITY_VECTORS_AT_GAUSS_POINTS").rows) {
    gradientError =
        std::max({gradientError, std::abs(gradient.at(0) - 1.0), std::abs(gradient.at(1))});
  }
  EXPECT_LT(uError, tolerance);
  EXPECT_LT(gradientError, 10 * tolerance);
}

// Renumbering nodes and elements, starting elements at other corners and turning
// half of them clockwise changes nothing but the order of the sums: every node keeps
// its value to rounding.
TEST(AnyMesh, RenumberedShippedMeshSolvesToTheOriginalNodeForNode) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const Mesh original = shippedMesh(element, 2);
    const Renumbered r = renumbered(original, element.nOfCorners, 11);
    const MeshRun originalRun(original, element);
    const MeshRun run(r.mesh, element);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    const auto data = run.data(), originalData = originalRun.data();
    expectPatchSolution(data);
    const auto& U = data.at("NODAL_SOLUTION_U").rows;
    const auto& originalU = originalData.at("NODAL_SOLUTION_U").rows;
    for (int i = 0; i < original.nOfNodes; ++i) {
      EXPECT_NEAR(U.at(r.newNumber[i]).at(0), originalU.at(i).at(0), 2e-13) << "node " << i + 1;
    }
  }
}

// A cut along y = 0.5 carries no flux, as u = x needs: the solution stays x. A square
// hole in the middle bends the flow around it, symmetrically: u(x, y) + u(1 - x, y)
// and u(x, y) - u(x, 1 - y) are the same at every node.
TEST(AnyMesh, MeshesWithHolesSolveRight) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    Grid grid;
    grid.nx = 4;
    grid.ny = 4;
    const Mesh full = gridMesh(element, grid);
    const MeshRun cut(withCut(full, element.nOfCorners), element);
    ASSERT_EQ(cut.result.exitCode, 0) << cut.result.err;
    expectPatchSolution(cut.data());

    const MeshRun holed(withCentralHole(full, element.nOfCorners), element);
    ASSERT_EQ(holed.result.exitCode, 0) << holed.result.err;
    const auto data = holed.data();
    std::map<std::pair<double, double>, double> u;
    for (std::size_t i = 0; i < data.at("NODES").rows.size(); ++i) {
      const auto& p = data.at("NODES").rows[i];
      u[{p.at(0), p.at(1)}] = data.at("NODAL_SOLUTION_U").rows.at(i).at(0);
    }
    const double sum = u[{0.0, 0.0}] + u[{1.0, 0.0}];
    double largestChange = 0.0;
    for (const auto& [p, value] : u) {
      EXPECT_NEAR(value + u.at({1.0 - p.first, p.second}), sum, 1e-12);
      EXPECT_NEAR(value, u.at({p.first, 1.0 - p.second}), 1e-12);
      largestChange = std::max(largestChange, std::abs(value - p.first));
    }
    EXPECT_GT(largestChange, 0.01);  // the hole matters
  }
}

// A first column of elements 8e-7 wide: its inner nodes lie off the side x = 0 by more
// than the side's tolerance, so they are inner nodes, and the patch test holds.
TEST(AnyMesh, ColumnOfElementsThinnerThanAMicronAlongASideSolvesRight) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    Grid grid;
    grid.nx = 4;
    grid.ny = 4;
    Mesh mesh = gridMesh(element, grid);
    for (int i = 0; i < mesh.nOfNodes; ++i) {
      if (mesh.X(i, 0) > 0.0 && mesh.X(i, 0) <= 0.25) mesh.X(i, 0) *= 8e-7 / 0.25;
    }
    const MeshRun run(mesh, element);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    expectPatchSolution(run.data());
  }
}

// One refused mesh: a change to a small grid mesh, and the message after the file name.
struct BadMesh {
  const char* label;
  int elemType, elemDegree, divisions;
  void (*change)(Mesh&);
  bool inNodeFile;
  std::string message;
};

const std::string uncovered = ": the side x = 0 is not covered by element edges ";
const std::string uncoveredX1 = ": the side x = 1 is not covered by element edges ";
const std::string withinTolerance =
    " (an element edge lies on the side when each of its nodes lies closer to it than min(1e-6, "
    "h/100), h the shortest edge of the node's elements)";
const std::string outside =
    " lies outside the unit square [0, 1] x [0, 1] by min(1e-6, h/100) or more, h the shortest "
    "edge of its elements";

// Moves the column x = 1/4 of a 4 x 4 grid of linear triangles to x = `x`: the first
// column of elements becomes that wide, its shortest edges too.
void narrowFirstColumn(Mesh& mesh, double x) {
  for (int j = 0; j <= 4; ++j) mesh.X(5 * j + 1, 0) = x;
}

// The grids number their nodes row by row from y = 0, x fastest (node 1 at the origin);
// the linear triangles of a 2 x 2 grid are (1 2 5) (1 5 4) (2 3 5) (3 6 5) (4 5 7)
// (5 8 7) (5 6 9) (5 9 8), its quadrilaterals (1 2 5 4) (2 3 6 5) (4 5 8 7) (5 6 9 8).
// clang-format off
const BadMesh badMeshes[] = {
    {"mesh of [0, 2] x [0, 1]", 1, 1, 2, [](Mesh& m) { m.X.col(0) *= 2.0; }, true,
     ":4: node 3 at (2, 0)" + outside},
    {"corner 1.5e-6 beyond x = 1", 1, 1, 2, [](Mesh& m) { m.X(2, 0) = 1.0 + 1.5e-6; }, true,
     ":4: node 3 at (1.0000015, 0)" + outside},
    {"side node at x = 1.5e-6", 1, 1, 4, [](Mesh& m) { m.X(10, 0) = 1.5e-6; }, false,
     uncovered + "between node 6 (y = 0.25) and node 16 (y = 0.75)" + withinTolerance},
    {"mesh of [0, 1] x [0, 0.5]", 0, 1, 2, [](Mesh& m) { m.X.col(1) *= 0.5; }, false,
     uncovered + "between node 7 (y = 0.5) and y = 1" + withinTolerance},
    {"upper left element missing", 1, 1, 2,
     [](Mesh& m) { keepElements(m, {0, 1, 2, 3, 5, 6, 7}); }, false,
     uncovered + "between node 4 (y = 0.5) and y = 1" + withinTolerance},
    {"lower left element missing", 0, 2, 2, [](Mesh& m) { keepElements(m, {1, 2, 3}); }, false,
     uncovered + "between y = 0 and node 9 (y = 0.5)" + withinTolerance},
    {"no element on x = 1", 0, 1, 2, [](Mesh& m) { keepElements(m, {0, 2}); }, false,
     ": no element edge lies on the side x = 1" + withinTolerance},
    {"element edge shared by three elements", 1, 1, 2,
     [](Mesh& m) { addElement(m, {0, 4, 5}); }, false,
     ":10: the edge from node 5 to node 1 belongs to more than two elements: element 1, "
     "element 2 and element 9"},
    {"element line repeated", 1, 1, 2, [](Mesh& m) { addElement(m, {0, 1, 4}); }, false,
     ":10: element 9 repeats element 1: both have the same corner nodes"},
    {"element repeated from another corner", 0, 2, 2,
     [](Mesh& m) {
       const Eigen::RowVectorXd e = m.T.row(3);
       addElement(m, {int(e(2)), int(e(3)), int(e(0)), int(e(1)),
                      int(e(6)), int(e(7)), int(e(4)), int(e(5))});
     }, false,
     ":6: element 5 repeats element 4: both have the same corner nodes"},
    {"neighbours with different mid-side nodes", 1, 2, 1,
     [](Mesh& m) {
       addNode(m, 0.5, 0.5);
       m.T(1, 3) = 9;
     }, false,
     ":3: element 1 and element 2 share the edge from node 9 to node 1 but not its mid-side "
     "node (node 5 and node 10)"},
    {"unused node on x = 0", 1, 1, 2, [](Mesh& m) { addNode(m, 0, 0.25); }, true,
     ":11: node 10 at (0, 0.25) lies on the side x = 0 but on no element edge along it"},
    {"node on x = 1 off the element edges", 0, 1, 2, [](Mesh& m) { addNode(m, 1, 0.75); }, true,
     ":11: node 10 at (1, 0.75) lies on the side x = 1 but on no element edge along it"},
    {"upper elements on a copy of a side node", 1, 1, 2,
     [](Mesh& m) {
       addNode(m, 0, 0.5);
       m.T(4, 0) = 9;
     }, false,
     ": element edges on the side x = 0 do not meet at one node: node 10 (y = 0.5) and node 4 "
     "(y = 0.5)"},
    {"element edges overlapping along x = 0", 0, 1, 2,
     [](Mesh& m) {
       for (const auto& p : {Eigen::Vector2d(0, 0.25), {0.5, 0.25}, {0.5, 0.75}, {0, 0.75}}) {
         addNode(m, p(0), p(1));
       }
       addElement(m, {9, 10, 11, 12});
     }, false,
     ": element edges on the side x = 0 overlap between node 10 (y = 0.25) and node 4 "
     "(y = 0.5)"},
    {"hanging nodes of a quadrilateral split in four", 0, 1, 2, refineFirstQuadrilateral, false,
     ":3: element 2 has node 11 at (0.5, 0.25) inside the edge from node 5 at (0.5, 0.5) to "
     "node 2 at (0.5, 0), which belongs to no other element: a hanging node (the mesh is not "
     "conforming)"},
    {"hanging nodes of a triangle split in four", 1, 1, 2, refineFirstTriangle, false,
     ":3: element 2 has node 12 at (0.25, 0.25) inside the edge from node 1 at (0, 0) to node "
     "5 at (0.5, 0.5), which belongs to no other element: a hanging node (the mesh is not "
     "conforming)"},
    {"a quadrilateral lying over four cells, sharing no edge", 0, 1, 4,
     [](Mesh& m) {
       for (const auto& p : {Eigen::Vector2d(0.125, 0.125), {0.625, 0.125}, {0.625, 0.625},
                             {0.125, 0.625}}) {
         addNode(m, p(0), p(1));
       }
       addElement(m, {25, 26, 27, 28});
     }, false,
     ":18: element 17 overlaps element 2: the edge from node 26 at (0.125, 0.125) to node 27 at "
     "(0.625, 0.125) belongs to no other element, yet element 2 lies on its outer side"},
    {"triangles folded by an inner node moved across their neighbours", 1, 1, 4,
     [](Mesh& m) { m.X(12, 0) = 0.8; }, false,
     ":15: element 14 folds over element 13: the two lie on the same side of the edge from "
     "node 9 at (0.75, 0.25) to node 13 at (0.8, 0.5), which they share"},
    {"quadratic triangle folded at a node", 1, 2, 1, [](Mesh& m) { m.X(1, 0) = 0.2; }, false,
     ":2: element 1 is degenerate: its Jacobian determinant is -0.2 at its node 1 (local node 1) "
     "but 0.164631 at its Gauss point 1"},
    // The inner mid-side nodes of element 1 of a 2 x 2 grid, moved: nodes 8 and 7 of the
    // triangles, at (0.5, 0.25) and (0.25, 0.25); nodes 7 and 10 of the quadrilaterals, at
    // (0.5, 0.25) and (0.25, 0.5). The determinant is positive at every node and Gauss point.
    {"6-node triangle folded between its nodes and Gauss points", 1, 2, 2,
     [](Mesh& m) {
       m.X.row(7) << 0.25, 0.15;
       m.X.row(6) << 0.1, 0.4;
     }, false,
     ":2: element 1 is degenerate: its Jacobian determinant is -0.005 at the point (0.75, 0.25) "
     "of its reference element, between its nodes and Gauss points"},
    {"8-node quadrilateral folded between its nodes and Gauss points", 0, 2, 2,
     [](Mesh& m) {
       m.X.row(6) << 0.2, 0.25;
       m.X.row(9) << 0.2, 0.85;
     }, false,
     ":2: element 1 is degenerate: its Jacobian determinant is -0.00916667 at the point (1, "
     "-0.333333) of its reference element, between its nodes and Gauss points"},
    {"side node 1.5e-6 off x = 1", 1, 1, 4, [](Mesh& m) { m.X(14, 0) = 1.0 - 1.5e-6; }, false,
     uncoveredX1 + "between node 10 (y = 0.25) and node 20 (y = 0.75)" + withinTolerance},
    {"side node 9e-7 off x = 0 beside a first column 8e-5 wide: off by h/100 or more", 1, 1, 4,
     [](Mesh& m) {
       narrowFirstColumn(m, 8e-5);
       m.X(10, 0) = 9e-7;
     }, false,
     uncovered + "between node 6 (y = 0.25) and node 16 (y = 0.75)" + withinTolerance},
};
// clang-format on

TEST(AnyMesh, MeshesThatAreNotConformingMeshesOfTheSquareStopTheRunWithTheirReason) {
  for (const BadMesh& c : badMeshes) {
    SCOPED_TRACE(c.label);
    Mesh mesh = gridMesh(c.elemType, c.elemDegree, Grid{c.divisions, c.divisions});
    c.change(mesh);
    const MeshRun run(mesh, *findElement(c.elemType, c.elemDegree));
    const std::string file = c.inNodeFile ? "nodes.dat" : "elements.dat";
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "poisson: error: " + file + c.message + "\n");
    EXPECT_TRUE(run.wroteNothing());
  }
}

// The side x = 1 moved to x = 0.9999995 and the middle node of the side x = 0 to x = 4e-7:
// side nodes closer to their sides than 1e-6, as coordinates written with 7 digits are.
void moveSideNodesWithinTheirTolerance(Mesh& mesh) {
  for (int i = 0; i < mesh.nOfNodes; ++i) {
    if (mesh.X(i, 0) == 1.0) mesh.X(i, 0) = 0.9999995;
    if (mesh.X(i, 0) == 0.0 && mesh.X(i, 1) == 0.5) mesh.X(i, 0) = 4e-7;
  }
}

// A mesh the run takes: a change to a small grid mesh, or to the shipped mesh of level 3,
// and how close U comes to x.
struct AcceptedMesh {
  const char* label;
  int elemType, elemDegree;
  int divisions;  ///< of the grid; 0 for the shipped mesh
  void (*change)(Mesh&);
  double tolerance;
};

// Every element reproduces u = x whatever the places of its nodes, curved or not: U is each
// node's own x to rounding while the flux of -1 and +1 given on the sides is that of u = x,
// on faces along x = 0 and x = 1. The faces at the side node moved to x = 4e-7 lean by
// 3.2e-6 over the shipped mesh's edges of 1/8 (a quadratic face by twice that, its mid-side
// node staying on x = 0): the flux taken over their length, not their height, is off by
// (6.4e-6)^2 / 2 of their load, which moves U by some 1e-11.
const double rounding = 1e-12;
const double leaningFaces = 1e-10;

// clang-format off
const AcceptedMesh acceptedMeshes[] = {
    // The nodes of the folded elements above, moved less: curved, positive everywhere.
    {"6-node triangles with curved inner edges", 1, 2, 2,
     [](Mesh& m) {
       m.X.row(7) << 0.55, 0.2;
       m.X.row(6) << 0.2, 0.3;
     }, rounding},
    {"8-node quadrilaterals with curved inner edges", 0, 2, 2,
     [](Mesh& m) {
       m.X.row(6) << 0.55, 0.2;
       m.X.row(9) << 0.3, 0.55;
     }, rounding},
    {"4-node quadrilaterals, side nodes within 1e-6", 0, 1, 0, moveSideNodesWithinTheirTolerance,
     leaningFaces},
    {"8-node quadrilaterals, side nodes within 1e-6", 0, 2, 0, moveSideNodesWithinTheirTolerance,
     leaningFaces},
    {"3-node triangles, side nodes within 1e-6", 1, 1, 0, moveSideNodesWithinTheirTolerance,
     leaningFaces},
    {"6-node triangles, side nodes within 1e-6", 1, 2, 0, moveSideNodesWithinTheirTolerance,
     leaningFaces},
    {"side node 5e-7 off x = 0 beside a first column 8e-5 wide: within h/100", 1, 1, 4,
     [](Mesh& m) {
       narrowFirstColumn(m, 8e-5);
       m.X(10, 0) = 5e-7;
     }, leaningFaces},
};
// clang-format on

// Curved elements positive everywhere, and side nodes within their tolerance, are taken
// and solved right: U is each node's own x, as read back from the data file.
TEST(AnyMesh, CurvedElementsAndSideNodesWithinTheToleranceSolveRight) {
  for (const AcceptedMesh& c : acceptedMeshes) {
    SCOPED_TRACE(c.label);
    const ElementKind& element = *findElement(c.elemType, c.elemDegree);
    Mesh mesh = c.divisions > 0 ? gridMesh(element, Grid{c.divisions, c.divisions})
                                : shippedMesh(element, 3);
    c.change(mesh);
    const MeshRun run(mesh, element);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    expectPatchSolution(run.data(), c.tolerance);
  }
}

}  // namespace
