#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <numeric>
#include <set>
#include <vector>

#include "system/cornerspace.h"
#include "systemsolve_meshes.h"

namespace {

using Eigen::MatrixXd;

std::vector<long long> rowsInNodeOrder(int nOfNodes) {
  std::vector<long long> rows(static_cast<std::size_t>(nOfNodes));
  std::iota(rows.begin(), rows.end(), 0LL);
  return rows;
}

Eigen::SparseMatrix<double> stiffness(const Mesh& mesh) {
  const int nodes = static_cast<int>(mesh.T.cols());
  const testmeshes::Rules rules(nodes == 3 || nodes == 6 ? 1 : 0, nodes > 4 ? 2 : 1);
  problem2D example;
  SystemSolve system;
  return system.globalSystem(rules.gaussElem, rules.shapeFuncElem, mesh, example).K;
}

// P as a dense matrix: a row per row of the system, a column per corner.
MatrixXd denseP(const CornerSpace& space, long long nOfRows) {
  MatrixXd P = MatrixXd::Zero(nOfRows, space.lastCorner);
  for (long long row = 0, entry = 0; row < nOfRows; ++row) {
    for (int k = 0; k < space.rowSizes[row]; ++k, ++entry) {
      P(row, space.columns[entry]) += space.weights[entry];
    }
  }
  return P;
}

// The pieces added up into a dense matrix; each row comes once, its columns distinct.
MatrixXd denseSum(const RowPieces& pieces, long long n) {
  MatrixXd sum = MatrixXd::Zero(n, n);
  std::set<long long> rows;
  for (std::size_t i = 0, entry = 0; i < pieces.rows.size(); ++i) {
    EXPECT_TRUE(rows.insert(pieces.rows[i]).second) << "row " << pieces.rows[i] << " twice";
    std::set<long long> columns;
    for (int k = 0; k < pieces.sizes[i]; ++k, ++entry) {
      EXPECT_TRUE(columns.insert(pieces.columns[entry]).second);
      sum(pieces.rows[i], pieces.columns[entry]) += pieces.values[entry];
    }
  }
  return sum;
}

// One 6-node triangle whose corner 1 has a prescribed value: the corners with rows take
// their own value, an edge node half of each end that has a row.
TEST(CornerSpace, HandCheckedRowsOfOneTriangleWithAPrescribedCorner) {
  const Mesh mesh = testmeshes::meshOf({{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}},
                                       {{0, 1, 2, 3, 4, 5}});
  const std::vector<long long> rowOf = {0, -1, 1, 2, 3, 4};
  const std::vector<long long> cornerOf = {0, -1, 1, -1, -1, -1};
  const CornerSpace space = cornerSpace(mesh, stiffness(mesh), rowOf, 6, cornerOf, 0, 2);
  EXPECT_EQ(space.rowSizes, (std::vector<int>{1, 1, 1, 1, 2}));
  EXPECT_EQ(space.columns, (std::vector<long long>{0, 1, 0, 1, 1, 0}));
  EXPECT_EQ(space.weights, (std::vector<double>{1, 1, 0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(space.firstCorner, 0);
  EXPECT_EQ(space.lastCorner, 2);
}

// What the preconditioner relies on: P takes the corner values of a linear function to its
// values at every node of a quadratic mesh.
TEST(CornerSpace, InterpolatesLinearFunctionsExactlyOnQuadraticMeshes) {
  for (const int elemType : {0, 1}) {
    const Mesh mesh = testmeshes::gridMesh(elemType, 2, {4, 3, 0.0});
    const auto f = [&](int node) { return 0.3 + 2.0 * mesh.X(node, 0) - 1.5 * mesh.X(node, 1); };
    const CornerSpace space =
        wholeCornerSpace(mesh, stiffness(mesh), rowsInNodeOrder(mesh.nOfNodes));
    const int corners = (4 + 1) * (3 + 1);
    ASSERT_EQ(space.lastCorner - space.firstCorner, corners) << "element type " << elemType;
    ASSERT_EQ(space.rowSizes.size(), static_cast<std::size_t>(mesh.nOfNodes));
    // The corners are numbered in node order: corner c is the c-th corner node.
    std::vector<double> cornerValues;
    for (int node = 0, entry = 0; node < mesh.nOfNodes; entry += space.rowSizes[node++]) {
      if (space.rowSizes[node] == 1 && space.weights[entry] == 1.0) cornerValues.push_back(f(node));
    }
    ASSERT_EQ(cornerValues.size(), static_cast<std::size_t>(corners));
    for (int node = 0, entry = 0; node < mesh.nOfNodes; ++node) {
      double value = 0.0;
      for (int k = 0; k < space.rowSizes[node]; ++k, ++entry) {
        value += space.weights[entry] * cornerValues[space.columns[entry]];
      }
      EXPECT_NEAR(value, f(node), 1e-14) << "element type " << elemType << ", node " << node;
    }
  }
}

// Linear elements have no corner space: every row is there, with no entry.
TEST(CornerSpace, LinearElementsHaveNoCorners) {
  for (const int elemType : {0, 1}) {
    const Mesh mesh = testmeshes::gridMesh(elemType, 1, {3, 2, 0.0});
    const CornerSpace space =
        wholeCornerSpace(mesh, stiffness(mesh), rowsInNodeOrder(mesh.nOfNodes));
    EXPECT_EQ(space.lastCorner, 0);
    EXPECT_TRUE(space.product.rows.empty());
    EXPECT_EQ(space.rowSizes, std::vector<int>(static_cast<std::size_t>(mesh.nOfNodes), 0));
    EXPECT_TRUE(space.columns.empty());
  }
}

// The corner problem is P^T K P of the free rows: on a distorted grid where a corner and
// an edge node have prescribed values (so that an edge node keeps one end only, and an
// edge node with free ends has no row), against the dense product.
TEST(CornerSpace, ProductIsTheGalerkinProductOfTheFreeRows) {
  for (const int elemType : {0, 1}) {
    SCOPED_TRACE(elemType == 0 ? "8-node quadrilaterals" : "6-node triangles");
    const Mesh mesh = testmeshes::gridMesh(elemType, 2, {3, 2, 0.2});
    const Eigen::SparseMatrix<double> K = stiffness(mesh);
    const std::vector<char> isCorner = quadraticCorners(mesh);
    const int edgeNode = static_cast<int>(mesh.T(0, elemType == 0 ? 5 : 4));
    std::vector<long long> rowOf(static_cast<std::size_t>(mesh.nOfNodes));
    long long rows = 0;
    ASSERT_FALSE(isCorner[edgeNode]);
    for (int node = 0; node < mesh.nOfNodes; ++node) {
      rowOf[node] = node == static_cast<int>(mesh.T(0, 0)) || node == edgeNode ? -1 : rows++;
    }
    const CornerSpace space = wholeCornerSpace(mesh, K, rowOf);
    MatrixXd freeK = MatrixXd::Zero(rows, rows);
    for (int b = 0; b < K.outerSize(); ++b) {
      for (Eigen::SparseMatrix<double>::InnerIterator it(K, b); it; ++it) {
        if (rowOf[it.index()] >= 0 && rowOf[b] >= 0)
          freeK(rowOf[it.index()], rowOf[b]) = it.value();
      }
    }
    const MatrixXd P = denseP(space, rows);
    const MatrixXd expected = P.transpose() * freeK * P;
    const MatrixXd product = denseSum(space.product, space.lastCorner);
    EXPECT_LT((product - expected).cwiseAbs().maxCoeff(), 1e-13 * expected.cwiseAbs().maxCoeff());
  }
}

}  // namespace
