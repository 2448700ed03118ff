// The split of a mesh among ranks: every element in one piece, every node owned once, the
// rows of each rank one contiguous range, each face and value node in a piece that holds
// it, and the pieces' matrices and loads adding up to those of the whole mesh.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "parallel/elementpartition.h"
#include "parallel/meshpiece.h"
#include "problem/problem.h"
#include "support.h"
#include "system/systemsolve.h"

namespace {

using Eigen::MatrixXd;

struct Split {
  const char* what;
  int elemType, elemDegree, level, ranks;
  // part of an element from its centroid (x, y)
  int (*partOf)(double x, double y, int ranks);
};

// Vertical strips, the last one at x = 0: the rank of the highest number holds the node
// at the origin, whose value is prescribed, and the strips inside hold no flux face.
int stripsFromTheRight(double x, double, int ranks) {
  return ranks - 1 - std::min(ranks - 1, static_cast<int>(x * ranks));
}
// Everything on rank 1; ranks 0 and 2 hold nothing.
int allOnOne(double, double, int) { return 1; }
// A checkerboard of single elements: more ranks than elements along a side.
int checkerboard(double x, double y, int) { return (x < 0.5 ? 0 : 1) + (y < 0.5 ? 0 : 2); }

const Split splits[] = {
    {"strips of 6-node triangles", 1, 2, 2, 4, stripsFromTheRight},
    {"strips of 4-node quadrilaterals", 0, 1, 3, 3, stripsFromTheRight},
    {"all on one rank of three", 1, 1, 2, 3, allOnOne},
    {"one 8-node quadrilateral a rank", 0, 2, 1, 4, checkerboard},
};

Mesh shippedMesh(const Split& split, const GaussQuadrature& gauss) {
  const testsupport::WorkingDirectory inSource(testsupport::sourceDir());
  return Mesh().loadMeshData(2, split.elemType, split.elemDegree, split.level, gauss);
}

std::vector<int> partsOf(const Mesh& mesh, const Split& split) {
  std::vector<int> parts(mesh.nOfElements);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    double x = 0.0, y = 0.0;
    const int corners = split.elemType == 1 ? 3 : 4;
    for (int k = 0; k < corners; ++k) {
      x += mesh.X(static_cast<int>(mesh.T(e, k)), 0) / corners;
      y += mesh.X(static_cast<int>(mesh.T(e, k)), 1) / corners;
    }
    parts[e] = split.partOf(x, y, split.ranks);
  }
  return parts;
}

// K and the load of a mesh as a map from (row, column) in whole-mesh numbers.
using Entries = std::map<std::pair<int, int>, double>;

void addSystem(const Mesh& mesh, const std::vector<int>& wholeNode, const GaussQuadrature& gauss,
               const GaussQuadrature& face, Entries& K, std::map<int, double>& F) {
  problem2D example = problem2D::named("varying");
  SystemSolve system;
  system = system.globalSystem(gauss, ShapeFunctions(gauss), mesh, example);
  system = system.applyNeumann(system, face, ShapeFunctions(face), mesh, example);
  for (int col = 0; col < system.K.outerSize(); ++col) {
    for (Eigen::SparseMatrix<double>::InnerIterator it(system.K, col); it; ++it) {
      K[{wholeNode[it.index()], wholeNode[col]}] += it.value();
    }
  }
  const Eigen::VectorXd load = Eigen::VectorXd(system.F_source) + Eigen::VectorXd(system.F_neumann);
  for (int a = 0; a < mesh.nOfNodes; ++a) F[wholeNode[a]] += load(a);
}

TEST(MeshPiece, PiecesCoverTheMeshOnceAndTheirSystemsAddUpToTheWholeOne) {
  for (const Split& split : splits) {
    SCOPED_TRACE(split.what);
    const GaussQuadrature gauss(2, split.elemType, split.elemDegree);
    const GaussQuadrature face(1, split.elemType, split.elemDegree);
    const Mesh whole = shippedMesh(split, gauss);
    const MeshPartition partition = partitionMesh(whole, partsOf(whole, split), split.ranks);
    PieceMaker maker(whole, partition, face.nOfNodes);

    std::vector<int> elementSeen(whole.nOfElements, 0), nodeOwned(whole.nOfNodes, 0);
    int faces = 0, valueRows = 0;
    long long nextRow = 0;
    Entries pieceK;
    std::map<int, double> pieceF;
    for (int rank = 0; rank < split.ranks; ++rank) {
      SCOPED_TRACE("rank " + std::to_string(rank));
      const MeshPiece piece = maker.piece(rank);
      EXPECT_EQ(piece.firstRow, nextRow);
      for (int e : piece.originalElement) ++elementSeen[e];
      for (int k = 0; k < piece.mesh.nOfNodes; ++k) {
        const int node = piece.originalNode[k];
        EXPECT_EQ(piece.mesh.X.row(k), whole.X.row(node));
        EXPECT_EQ(k < piece.nOfOwnedNodes, piece.owner[k] == rank);
        if (k >= piece.nOfOwnedNodes) continue;
        ++nodeOwned[node];
        // Owned free nodes take the rank's rows in increasing node number.
        if (piece.globalRow[k] >= 0) {
          EXPECT_EQ(piece.globalRow[k], nextRow++);
        }
      }
      EXPECT_EQ(piece.lastRow, nextRow);
      for (int e = 0; e < piece.mesh.nOfElements; ++e) {
        for (int i = 0; i < whole.T.cols(); ++i) {
          EXPECT_EQ(piece.originalNode[static_cast<int>(piece.mesh.T(e, i))],
                    whole.T(piece.originalElement[e], i));
        }
      }
      faces += piece.mesh.nOfNeumannFaces;
      valueRows += piece.mesh.nOfDirchletNodes;
      if (piece.mesh.nOfElements > 0)
        addSystem(piece.mesh, piece.originalNode, gauss, face, pieceK, pieceF);
    }
    EXPECT_EQ(std::set<int>(elementSeen.begin(), elementSeen.end()), std::set<int>{1});
    EXPECT_EQ(std::set<int>(nodeOwned.begin(), nodeOwned.end()), std::set<int>{1});
    EXPECT_EQ(nextRow, whole.nOfNodes - whole.nOfDirchletNodes);
    EXPECT_EQ(faces, whole.nOfNeumannFaces);
    EXPECT_EQ(valueRows, whole.nOfDirchletNodes);

    Entries wholeK;
    std::map<int, double> wholeF;
    std::vector<int> identity(whole.nOfNodes);
    for (int a = 0; a < whole.nOfNodes; ++a) identity[a] = a;
    addSystem(whole, identity, gauss, face, wholeK, wholeF);
    ASSERT_EQ(pieceK.size(), wholeK.size());
    for (const auto& [at, value] : wholeK)
      EXPECT_NEAR(pieceK[at], value, 1e-13) << at.first << "," << at.second;
    for (const auto& [node, value] : wholeF) EXPECT_NEAR(pieceF[node], value, 1e-13) << node;
  }
}

// The edge cases of the split itself: the strips inside hold no flux face, the rank of the
// last strip holds the origin's prescribed value, and ranks without elements hold nothing.
TEST(MeshPiece, PiecesWithoutFacesWithoutElementsAndWithThePrescribedNode) {
  const Split& strips = splits[0];
  const GaussQuadrature gauss(2, strips.elemType, strips.elemDegree);
  const Mesh whole = shippedMesh(strips, gauss);
  const MeshPartition partition = partitionMesh(whole, partsOf(whole, strips), strips.ranks);
  PieceMaker maker(whole, partition, 3);
  EXPECT_EQ(maker.piece(1).mesh.nOfNeumannFaces, 0);
  EXPECT_EQ(maker.piece(2).mesh.nOfNeumannFaces, 0);
  const MeshPiece last = maker.piece(3);
  ASSERT_EQ(last.mesh.nOfDirchletNodes, 1);
  const int origin = static_cast<int>(last.mesh.DBC(0, 0));
  EXPECT_EQ(last.mesh.X.row(origin), Eigen::RowVector2d(0.0, 0.0));
  EXPECT_EQ(last.globalRow[origin], -1);

  const Split& one = splits[2];
  const Mesh small = shippedMesh(one, GaussQuadrature(2, one.elemType, one.elemDegree));
  const MeshPartition onRankOne = partitionMesh(small, partsOf(small, one), one.ranks);
  PieceMaker makeSmall(small, onRankOne, 2);
  for (int rank : {0, 2}) {
    const MeshPiece empty = makeSmall.piece(rank);
    EXPECT_EQ(empty.mesh.nOfNodes + empty.mesh.nOfElements + empty.mesh.nOfNeumannFaces, 0);
    EXPECT_EQ(empty.firstRow, empty.lastRow);
  }
  EXPECT_EQ(makeSmall.piece(1).mesh.nOfNodes, small.nOfNodes);
}

// METIS gives every element a part, all parts used, of nearly equal size.
TEST(MeshPiece, MetisSplitsTheElementsIntoBalancedParts) {
  if (!metisIsBuilt()) GTEST_SKIP() << "no METIS in this build (install libmetis-dev)";
  const Split split{"", 1, 2, 4, 3, allOnOne};
  const Mesh whole = shippedMesh(split, GaussQuadrature(2, 1, 2));
  const std::vector<int> parts = partitionElements(whole, 3, 3);
  std::vector<int> sizes(3, 0);
  for (int part : parts) ++sizes.at(part);
  for (int size : sizes) EXPECT_NEAR(size, whole.nOfElements / 3.0, 0.05 * whole.nOfElements);
}

}  // namespace
