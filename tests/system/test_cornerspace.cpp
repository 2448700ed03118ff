#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "system/cornerspace.h"
#include "systemsolve_meshes.h"

namespace {

std::vector<long long> rowsInNodeOrder(int nOfNodes) {
  std::vector<long long> rows(static_cast<std::size_t>(nOfNodes));
  std::iota(rows.begin(), rows.end(), 0LL);
  return rows;
}

// One 6-node triangle whose corner 1 has a prescribed value: the corners with rows take
// their own value, an edge node half of each end that has a row.
TEST(CornerSpace, HandCheckedRowsOfOneTriangleWithAPrescribedCorner) {
  const Mesh mesh = testmeshes::meshOf({{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}},
                                       {{0, 1, 2, 3, 4, 5}});
  const std::vector<long long> rowOf = {0, -1, 1, 2, 3, 4};
  const std::vector<long long> cornerOf = {0, -1, 1, -1, -1, -1};
  const CornerSpace space = cornerSpace(mesh, rowOf, 6, cornerOf, 0, 2);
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
    const CornerSpace space = wholeCornerSpace(mesh, rowsInNodeOrder(mesh.nOfNodes));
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
    const CornerSpace space = wholeCornerSpace(mesh, rowsInNodeOrder(mesh.nOfNodes));
    EXPECT_EQ(space.lastCorner, 0);
    EXPECT_EQ(space.rowSizes, std::vector<int>(static_cast<std::size_t>(mesh.nOfNodes), 0));
    EXPECT_TRUE(space.columns.empty());
  }
}

}  // namespace
