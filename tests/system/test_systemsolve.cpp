// The linear system: element matrices in K, its pattern and symmetry, the Neumann
// face loads, the elimination of the Dirichlet nodes, the solve (patch tests on the
// shipped meshes and on distorted ones) and the refusal of singular systems.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "systemsolve_meshes.h"

namespace {

using Eigen::MatrixXd;
using Eigen::SparseMatrix;
using Eigen::VectorXd;
using testmeshes::Rules;

// A mesh of the given nodes (x, y) and elements (0-based node numbers), no Neumann
// face, node 0 held at 0.
Mesh meshOf(const std::vector<std::vector<double>>& nodes,
            const std::vector<std::vector<int>>& elements) {
  Mesh mesh = testmeshes::meshOf(nodes, elements);
  mesh.NBC.resize(0, 0);
  testmeshes::setDirichlet(mesh, {{0, 0.0}});
  return mesh;
}

// Runs the first stage on an empty system, so K and F_source are filled and the members of later
// stages stay empty. The numbers expected in this file rest on the default problem2D: no source,
// flux -1 on faces of index 1 and +1 on faces of index 2, and u = x up to the constant that the
// Dirichlet value fixes.
SystemSolve assembled(const Rules& rules, const Mesh& mesh) {
  problem2D example;
  SystemSolve poissonSystem;
  return poissonSystem.globalSystem(rules.gaussElem, rules.shapeFuncElem, mesh, example);
}

// Stops before the solve, so that K_reduced and F_reduced can be compared with the K and F they
// come from. The Neumann stage has to run first, because the reduction forms F from both loads.
SystemSolve reduced(const Rules& rules, const Mesh& mesh) {
  problem2D example;
  SystemSolve poissonSystem = assembled(rules, mesh);
  poissonSystem = poissonSystem.applyNeumann(poissonSystem, rules.gaussFace, rules.shapeFuncFace,
                                             mesh, example);
  return poissonSystem.applyDirchlet(poissonSystem, mesh);
}

// The stored (row, column) pairs of a sparse matrix.
std::set<std::pair<int, int>> storedPairs(const SparseMatrix<double>& K) {
  std::set<std::pair<int, int>> pairs;
  for (int col = 0; col < K.outerSize(); ++col) {
    // The iterator visits stored entries, explicit zeros included, so the set describes the
    // pattern and not the values.
    for (SparseMatrix<double>::InnerIterator it(K, col); it; ++it) {
      pairs.insert({static_cast<int>(it.row()), col});
    }
  }
  return pairs;
}

// The pairs of nodes that share at least one element.
std::set<std::pair<int, int>> sharingPairs(const Mesh& mesh) {
  std::set<std::pair<int, int>> pairs;
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int i = 0; i < mesh.T.cols(); ++i) {
      // Both orders of a pair and the node with itself are inserted: a lone triangle gives 9
      // pairs, as many as the entries K stores for it.
      for (int j = 0; j < mesh.T.cols(); ++j) pairs.insert({int(mesh.T(e, i)), int(mesh.T(e, j))});
    }
  }
  return pairs;
}

// ---------------------------------------------------------------- assembly

TEST(SystemAssembly, SingleLinearTriangleGivesItsElementMatrix) {
  const Rules rules(1, 1);
  const Mesh mesh = meshOf({{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}});
  const SystemSolve system = assembled(rules, mesh);
  // The shape functions have gradients (-1, -1), (1, 0) and (0, 1) and the area is 1/2. So K(0,0)
  // = 2 / 2 = 1, K(0,1) = -1 / 2, and K(1,2) = 0 because those two gradients are perpendicular.
  MatrixXd expected(3, 3);
  expected << 1.0, -0.5, -0.5,  //
      -0.5, 0.5, 0.0,           //
      -0.5, 0.0, 0.5;
  EXPECT_TRUE(MatrixXd(system.K).isApprox(expected, 1e-14)) << MatrixXd(system.K);
  EXPECT_EQ(system.K.nonZeros(), 9);  // nodes 1 and 2 share the element: stored, zero
  EXPECT_NEAR(system.K.coeff(1, 2), 0.0, 1e-15);
  EXPECT_EQ(system.F_source.size(), 3);
  // The source is zero, yet each node of the element has a stored entry; the pattern of the load
  // does not depend on its values.
  EXPECT_EQ(system.F_source.nonZeros(), 3);
  EXPECT_EQ(VectorXd(system.F_source), VectorXd::Zero(3));
  EXPECT_EQ(system.K_reduced.size(), 0);
  EXPECT_EQ(system.F_neumann.size(), 0);
  EXPECT_EQ(system.U.size(), 0);
}

TEST(SystemAssembly, MatrixIsSymmetricWithZeroRowSumsAndStoresExactlyTheSharingPairs) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const Mesh mesh = testmeshes::gridMesh(element, {3, 2, 0.2});
    const SystemSolve system = assembled(Rules(element), mesh);
    const MatrixXd K = system.K;
    // The shape functions sum to one, so a constant has no gradient and K times a vector of ones
    // must vanish up to rounding.
    EXPECT_LT(K.rowwise().sum().cwiseAbs().maxCoeff(), 1e-13);
    EXPECT_LT((K - K.transpose()).cwiseAbs().maxCoeff(), 1e-14);
    EXPECT_GT(K.diagonal().minCoeff(), 0.0);
    EXPECT_EQ(storedPairs(system.K), sharingPairs(mesh));
  }
}

TEST(SystemAssembly, ElementsListedClockwiseGiveTheSameMatrix) {
  // Reversing the vertex order turns an element clockwise; the middle nodes follow.
  struct Reversal {
    int elemType, elemDegree;
    std::vector<int> order;
  };
  // clang-format off
  const Reversal reversals[] = {
      {1, 1, {0, 2, 1}},
      {1, 2, {0, 2, 1, 5, 4, 3}},
      {0, 1, {0, 3, 2, 1}},
      {0, 2, {0, 3, 2, 1, 7, 6, 5, 4}},
  };
  // clang-format on
  for (const Reversal& r : reversals) {
    // In each order, entry i is the old local position that moves to slot i. For the 6-node
    // triangle the vertices become 0, 2, 1, so the first edge is now 0-2, whose middle was node 5,
    // then 2-1 with node 4 and 1-0 with node 3.
    SCOPED_TRACE(findElement(r.elemType, r.elemDegree)->label);
    const Rules rules(r.elemType, r.elemDegree);
    const Mesh counterClockwise = testmeshes::gridMesh(r.elemType, r.elemDegree, {2, 2, 0.2});
    Mesh clockwise = counterClockwise;
    for (int e = 0; e < clockwise.nOfElements; ++e) {
      for (std::size_t i = 0; i < r.order.size(); ++i) {
        clockwise.T(e, i) = counterClockwise.T(e, r.order[i]);
      }
    }
    const MatrixXd expected = assembled(rules, counterClockwise).K;
    const MatrixXd K = assembled(rules, clockwise).K;
    // Global node numbers are unchanged, so the matrices compare entry by entry; the tolerance
    // allows for the different order of the arithmetic.
    EXPECT_LT((K - expected).cwiseAbs().maxCoeff(), 1e-13);
    // A clockwise element has a negative Jacobian determinant. Used with its sign it would negate
    // the element matrix, and the diagonal would show it.
    EXPECT_GT(K.diagonal().minCoeff(), 0.0);
  }
}

TEST(SystemAssembly, SharedNodesReceiveTheSumOfTheirElementsAndUnusedNodesNothing) {
  const Rules rules(1, 1);
  const std::vector<std::vector<double>> nodes = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 5}};
  const MatrixXd first = assembled(rules, meshOf(nodes, {{0, 1, 2}})).K;
  const MatrixXd second = assembled(rules, meshOf(nodes, {{0, 2, 3}})).K;
  const SystemSolve both = assembled(rules, meshOf(nodes, {{0, 1, 2}, {0, 2, 3}}));
  // The two triangles share nodes 0 and 2, so an entry is the sum of at most two contributions.
  // Such a sum rounds the same way in either order, which is why exact equality can be asked for.
  EXPECT_EQ(MatrixXd(both.K), first + second);
  EXPECT_EQ(both.K.col(4).nonZeros(), 0);  // node 4 belongs to no element
  EXPECT_EQ(both.F_source.nonZeros(), 4);
}

TEST(SystemAssembly, MeshWithoutElementsStoresNothing) {
  const Mesh mesh = meshOf({{0, 0}, {1, 0}}, {});
  const SystemSolve system = assembled(Rules(1, 1), mesh);
  // The dimensions follow the number of nodes, even when no element refers to them.
  EXPECT_EQ(system.K.rows(), 2);
  EXPECT_EQ(system.K.cols(), 2);
  EXPECT_EQ(system.K.nonZeros(), 0);
  EXPECT_EQ(system.F_source.size(), 2);
  EXPECT_EQ(system.F_source.nonZeros(), 0);
}

// ---------------------------------------------------------------- Neumann load

SystemSolve loaded(const Rules& rules, const Mesh& mesh) {
  // The Neumann stage runs on an empty system here, which isolates F_neumann: it needs the mesh
  // and the face rule but no assembled K.
  problem2D example;
  SystemSolve poissonSystem;
  return poissonSystem.applyNeumann(poissonSystem, rules.gaussFace, rules.shapeFuncFace, mesh,
                                    example);
}

// The expected loads are flux times length times the integral of each shape function over a unit
// face: 1/2 and 1/2 for a linear face, 1/6, 4/6 and 1/6 for a quadratic one. Length 0.6 with flux
// +1 gives 0.1, 0.4, 0.1. These lists are symmetric, so reversing the face must leave them
// unchanged.
TEST(NeumannLoad, StraightFaceLoadsInEitherNodeOrder) {
  struct Case {
    const char* label;
    int elemDegree;
    std::vector<std::vector<double>> nodes;  // face nodes in order; node 0 is not on it
    int fluxIndex;
    std::vector<double> loads;
  };
  // clang-format off
  const Case cases[] = {
      {"linear face, length 0.5, flux -1",    1, {{0, 0.2}, {0, 0.7}},               1, {-0.25, -0.25}},
      {"slanted linear face, length 0.5",     1, {{0, 0}, {0.3, 0.4}},               2, {0.25, 0.25}},
      {"quadratic face, length 0.6, flux +1", 2, {{1, 0.1}, {1, 0.4}, {1, 0.7}},     2, {0.1, 0.4, 0.1}},
      {"slanted quadratic face, length 1",    2, {{0, 0}, {0.3, 0.4}, {0.6, 0.8}},   1, {-1.0 / 6, -2.0 / 3, -1.0 / 6}},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (reversed ? ", reversed" : ""));
      const int n = static_cast<int>(c.nodes.size());
      // Node 0 lies far off the face, whose nodes are therefore 1 to n. It must receive no entry,
      // so a load written one place too low would be noticed.
      std::vector<std::vector<double>> nodes = {{9, 9}};
      nodes.insert(nodes.end(), c.nodes.begin(), c.nodes.end());
      Mesh mesh = meshOf(nodes, {});
      mesh.NBC.resize(1, n + 1);
      // A row of NBC holds the face's nodes in order and then the flux index. With n = 3 the
      // reversed row starts 3, 2, 1, which keeps the middle node in the middle.
      for (int i = 0; i < n; ++i) mesh.NBC(0, i) = reversed ? n - i : i + 1;
      mesh.NBC(0, n) = c.fluxIndex;
      mesh.nOfNeumannFaces = 1;
      const SystemSolve system = loaded(Rules(1, c.elemDegree), mesh);
      EXPECT_EQ(system.F_neumann.size(), n + 1);
      EXPECT_EQ(system.F_neumann.nonZeros(), n);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(system.F_neumann.coeff(i + 1), c.loads[i], 1e-15);
    }
  }
}

TEST(NeumannLoad, LoadsOfTheGridSidesAddUpAndAreRecomputedFromScratch) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const Rules rules(element);
    const Mesh mesh = testmeshes::gridMesh(element);
    problem2D example;
    SystemSolve system = loaded(rules, mesh);
    const VectorXd once = system.F_neumann;
    // The stage is applied to a system that already has its face loads; accumulating instead of
    // replacing them would double every entry.
    system = system.applyNeumann(system, rules.gaussFace, rules.shapeFuncFace, mesh, example);
    EXPECT_EQ(VectorXd(system.F_neumann), once);
    // Side x = 0 carries -1 over length 1, side x = 1 +1; node 0 (the origin) ends
    // one face of the side x = 0, the node between two faces gets both shares.
    EXPECT_NEAR(once.sum(), 0.0, 1e-14);
    // The total of zero would also hold if both sides had no load, so the negative part is checked
    // by itself.
    EXPECT_NEAR(once.cwiseMin(0.0).sum(), -1.0, 1e-14);
    const double faceLength = 0.5;  // two cells along y
    // The end node's share is 0.5 / 2 = 0.25 on a linear face and 0.5 / 6, about 0.083, on a
    // quadratic one.
    const double endLoad = element.elementDegree == 1 ? faceLength / 2 : faceLength / 6;
    EXPECT_NEAR(once(0), -endLoad, 1e-15);
    // Two faces in a row have 2 * degree + 1 nodes, so both sides together store 6 entries for
    // linear elements and 10 for quadratic ones.
    EXPECT_EQ(system.F_neumann.nonZeros(), 2 * (2 * element.elementDegree + 1));
  }
}

TEST(NeumannLoad, MeshWithoutFacesStoresNothing) {
  const SystemSolve system = loaded(Rules(1, 2), meshOf({{0, 0}, {1, 0}, {0, 1}}, {}));
  EXPECT_EQ(system.F_neumann.size(), 3);
  EXPECT_EQ(system.F_neumann.nonZeros(), 0);
}

// ---------------------------------------------------------------- Dirichlet reduction

TEST(DirichletReduction, WithoutDirichletRowsTheSystemIsKeptWhole) {
  Mesh mesh = testmeshes::gridMesh(1, 1);
  // The empty list also sets the node count to zero, replacing the node that gridMesh holds at the
  // origin.
  testmeshes::setDirichlet(mesh, {});
  const SystemSolve system = reduced(Rules(1, 1), mesh);
  EXPECT_EQ(storedPairs(system.K_reduced), storedPairs(system.K));
  EXPECT_EQ(MatrixXd(system.K_reduced), MatrixXd(system.K));
  EXPECT_EQ(VectorXd(system.F_reduced), VectorXd(system.F));
  EXPECT_EQ(VectorXd(system.F), VectorXd(system.F_neumann) + VectorXd(system.F_source));
}

TEST(DirichletReduction, OriginHeldAtZeroDropsItsRowAndColumn) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const Mesh mesh = testmeshes::gridMesh(element);
    const SystemSolve system = reduced(Rules(element), mesh);
    const int free = mesh.nOfNodes - 1;
    // Dropping node 0 moves each other node up by one row, so the reduced matrix is the block
    // without the first row and column. The held value is zero, so the load is just shortened.
    EXPECT_EQ(MatrixXd(system.K_reduced), MatrixXd(system.K).bottomRightCorner(free, free));
    EXPECT_EQ(VectorXd(system.F_reduced), VectorXd(system.F).tail(free));
    EXPECT_EQ(system.F_reduced.nonZeros(), free);  // every free node stored
  }
}

TEST(DirichletReduction, PrescribedValueLowersTheLoadsOfItsNeighbours) {
  // Linear triangles on 3 x 2 cells: node 5 is interior; held at 2.5 it is dropped
  // and every free node a loses 2.5 K(a, 5), zero for the nodes not next to it.
  Mesh mesh = testmeshes::gridMesh(1, 1, {3, 2, 0.1});
  // A row of this grid has 4 nodes, so node 5 is the second node of the second row, at grid
  // position (1, 1).
  testmeshes::setDirichlet(mesh, {{5, 2.5}});
  const SystemSolve system = reduced(Rules(1, 1), mesh);
  const MatrixXd K = system.K;
  const VectorXd F = system.F;
  int neighbours = 0;
  // Here a is the node and r its row in the reduced system. They agree up to node 4; after the
  // skipped node 5, node 6 has row 5.
  for (int a = 0, r = 0; a < mesh.nOfNodes; ++a) {
    if (a == 5) continue;
    EXPECT_EQ(system.F_reduced.coeff(r), F(a) - K(a, 5) * 2.5) << "node " << a;
    neighbours += K(a, 5) != 0.0;
    ++r;
  }
  // Without this check the loop would also pass if node 5 were coupled to nothing and no load had
  // to change.
  EXPECT_GE(neighbours, 4);
  std::vector<int> free;
  for (int a = 0; a < mesh.nOfNodes; ++a) {
    if (a != 5) free.push_back(a);
  }
  EXPECT_EQ(MatrixXd(system.K_reduced), K(free, free));
}

TEST(DirichletReduction, OrderOfTheDirichletRowsDoesNotMatter) {
  const Rules rules(0, 2);
  Mesh mesh = testmeshes::gridMesh(0, 2, {2, 2, 0.1});
  // Nodes 7 and 12 are a mid-side node and a corner of the same element on the side x = 1. Some
  // free nodes therefore lose a term for each of them, and the coupling between the two held nodes
  // must drop out.
  testmeshes::setDirichlet(mesh, {{0, 1.0}, {7, -2.0}, {12, 0.5}});
  const SystemSolve inOrder = reduced(rules, mesh);
  testmeshes::setDirichlet(mesh, {{12, 0.5}, {0, 1.0}, {7, -2.0}});
  const SystemSolve shuffled = reduced(rules, mesh);
  // The comparison is exact, so the order of the table may not show even in the rounding of the
  // loads.
  EXPECT_EQ(MatrixXd(shuffled.K_reduced), MatrixXd(inOrder.K_reduced));
  EXPECT_EQ(VectorXd(shuffled.F_reduced), VectorXd(inOrder.F_reduced));
  // The grid has 5 x 5 positions less 4 cell centres, 21 nodes, which leaves 18 rows.
  EXPECT_EQ(inOrder.K_reduced.rows(), mesh.nOfNodes - 3);
}

// Each stage works on the system passed, not on the object it is called on, and hands
// that system on as its result without copying its storage.
TEST(SystemStages, UpdateTheSystemPassedAndHandItOnWithoutCopying) {
  const Rules rules(1, 2);
  const Mesh mesh = testmeshes::gridMesh(1, 2);
  const SystemSolve expected = testmeshes::solveSystem(rules, mesh);
  SystemSolve poissonSystem = assembled(rules, mesh);
  // Moving a sparse matrix hands its buffer over, while a copy allocates another one, so an
  // unchanged address at the end shows that no stage copied K.
  const double* const storageOfK = poissonSystem.K.valuePtr();
  problem2D example;
  const SystemSolve unrelated;
  poissonSystem =
      unrelated.applyNeumann(poissonSystem, rules.gaussFace, rules.shapeFuncFace, mesh, example);
  EXPECT_EQ(VectorXd(poissonSystem.F_neumann), VectorXd(expected.F_neumann));
  poissonSystem = unrelated.applyDirchlet(poissonSystem, mesh);
  EXPECT_EQ(MatrixXd(poissonSystem.K_reduced), MatrixXd(expected.K_reduced));
  const double* const storageOfKReduced = poissonSystem.K_reduced.valuePtr();
  // The result goes into a new object, so that poissonSystem can be seen to have given up its
  // storage below.
  SystemSolve handedOn = unrelated.linearSystemSolve(poissonSystem, mesh);
  EXPECT_EQ(handedOn.U, expected.U);
  EXPECT_EQ(handedOn.K.valuePtr(), storageOfK);
  EXPECT_EQ(handedOn.K_reduced.valuePtr(), storageOfKReduced);
  EXPECT_EQ(poissonSystem.K.size(), 0);
  EXPECT_EQ(unrelated.K.size(), 0);
  EXPECT_EQ(unrelated.U.size(), 0);
}

// ---------------------------------------------------------------- solve

void expectSolutionIsX(const SystemSolve& system, const Mesh& mesh) {
  // A fatal assertion returns from this helper alone, not from the calling test; it keeps the
  // subtraction and the indexing below from running on a vector of the wrong size.
  ASSERT_EQ(system.U.size(), mesh.nOfNodes);
  EXPECT_LT((system.U - mesh.X.col(0)).cwiseAbs().maxCoeff(), 1e-12);
  for (int j = 0; j < mesh.nOfDirchletNodes; ++j) {
    // Equality is exact because a prescribed value must be carried into U as it is, not come out
    // of the solve with rounding.
    EXPECT_EQ(system.U(int(mesh.DBC(j, 0))), mesh.DBC(j, 1));
  }
}

TEST(LinearSolve, ShippedMeshesReproduceTheLinearSolutionExactly) {
  for (const ElementKind& element : elementCatalogue()) {
    const Rules rules(element);
    for (int level = 1; level <= 3; ++level) {
      SCOPED_TRACE(std::string(element.label) + ", level " + std::to_string(level));
      Mesh mesh;
      mesh =
          mesh.loadMeshData(2, element.elementType, element.elementDegree, level, rules.gaussElem);
      // u = x lies in the space of every element of the catalogue, so there is no discretisation
      // error and the tolerance covers rounding alone.
      expectSolutionIsX(testmeshes::solveSystem(rules, mesh), mesh);
    }
  }
}

TEST(LinearSolve, DistortedMeshesReproduceTheLinearSolution) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    // Interior nodes move by up to a fifth of the node spacing in each direction. In quadratic
    // meshes the mid-side nodes move independently of the corners, so edges are no longer
    // straight.
    const Mesh mesh = testmeshes::gridMesh(element, {4, 3, 0.2});
    expectSolutionIsX(testmeshes::solveSystem(Rules(element), mesh), mesh);
  }
}

TEST(LinearSolve, RaisingTheDirichletValueRaisesTheWholeSolution) {
  const Rules rules(0, 1);
  Mesh mesh = testmeshes::gridMesh(0, 1, {3, 3, 0.2});
  testmeshes::setDirichlet(mesh, {{0, 1.75}});
  const SystemSolve system = testmeshes::solveSystem(rules, mesh);
  EXPECT_EQ(system.U(0), 1.75);
  // With fluxes on the other boundaries the solution is fixed up to a constant. Node 0 stays at x
  // = 0, so holding it at 1.75 must give x + 1.75 everywhere.
  EXPECT_LT(
      (system.U - mesh.X.col(0) - VectorXd::Constant(mesh.nOfNodes, 1.75)).cwiseAbs().maxCoeff(),
      1e-12);
}

// Two copies of a mesh side by side, not joined: the second lies at x + 2 and has
// its own Neumann faces; the Dirichlet table is the first's.
Mesh twoPieces(const Mesh& piece) {
  Mesh mesh = piece;
  const int n = piece.nOfNodes;
  mesh.nOfNodes = 2 * n;
  mesh.X.resize(2 * n, 2);
  mesh.X << piece.X, (piece.X.rowwise() + Eigen::RowVector2d(2.0, 0.0));
  mesh.nOfElements = 2 * piece.nOfElements;
  mesh.T.resize(mesh.nOfElements, piece.T.cols());
  // The second copy's nodes follow the first's, so its elements use the same numbers plus n: with
  // n = 9, an element 0, 1, 4 becomes 9, 10, 13.
  mesh.T << piece.T, (piece.T.array() + n).matrix();
  mesh.nOfNeumannFaces = 2 * piece.nOfNeumannFaces;
  MatrixXd shiftedFaces = piece.NBC;
  // The last column holds the flux index, not a node, and must stay as it is.
  shiftedFaces.leftCols(piece.NBC.cols() - 1).array() += n;
  mesh.NBC.resize(mesh.nOfNeumannFaces, piece.NBC.cols());
  mesh.NBC << piece.NBC, shiftedFaces;
  return mesh;
}

TEST(LinearSolve, SingularSystemIsReportedNotSolved) {
  struct Case {
    std::string label;
    int elemType, elemDegree;
    Mesh mesh;
    const char* message;
  };
  // Without a held node, adding a constant to a solution gives another one, so the matrix has no
  // inverse.
  Mesh withoutDirichlet = testmeshes::gridMesh(1, 2, {2, 2, 0.1});
  testmeshes::setDirichlet(withoutDirichlet, {});
  // The unused node has index 3 here and is called node 4 in the message: messages count nodes
  // from 1, the tables from 0.
  Mesh unusedNode = meshOf({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 1, 2}});
  Mesh twoDirichletNodes = unusedNode;
  testmeshes::setDirichlet(twoDirichletNodes, {{0, 0.0}, {1, 0.0}});
  // The loader holds the last node at the origin; an unused first one is not that node.
  Mesh unusedOriginNode = meshOf({{0, 0}, {1, 0}, {0, 1}, {0, 0}}, {{1, 2, 3}});
  // The held node 3 and the unused node 0 have the same coordinates, so a check by position would
  // confuse them; the message must tell them apart by number.
  testmeshes::setDirichlet(unusedOriginNode, {{3, 0.0}});
  const char* apart = "the linear system is singular: node ";
  std::vector<Case> cases = {
      {"no Dirichlet node", 1, 2, withoutDirichlet,
       "the linear system is singular: the mesh has no Dirichlet node"},
      {"node in no element", 1, 1, unusedNode,
       "the linear system is singular: node 4 at (1, 1) is not joined through elements to node 1 "
       "at (0, 0), the node whose value is prescribed"},
      {"second, unused node at the origin", 1, 1, unusedOriginNode,
       "the linear system is singular: node 1 at (0, 0) is not joined through elements to node 4 "
       "at (0, 0), the node whose value is prescribed"},
      {"node in no element, two Dirichlet nodes", 1, 1, twoDirichletNodes,
       "the linear system is singular: node 4 at (1, 1) is not joined through elements to any of "
       "the 2 nodes whose values are prescribed"},
  };
  for (const ElementKind& element : elementCatalogue()) {
    const Mesh piece = testmeshes::gridMesh(element, {2, 2, 0.15});
    // Which node is reported depends on the element, so these cases compare the common start of
    // the message.
    cases.push_back({std::string("two pieces, ") + element.label, element.elementType,
                     element.elementDegree, twoPieces(piece), apart});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      const SystemSolve system = testmeshes::solveSystem(Rules(c.elemType, c.elemDegree), c.mesh);
      // A non-fatal failure is recorded, so the remaining cases still run.
      ADD_FAILURE() << "solved, max |U| = " << system.U.cwiseAbs().maxCoeff();
    } catch (const RunError& error) {
      // rfind from position 0 can match at the start alone, which makes this a prefix test.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

}  // namespace
