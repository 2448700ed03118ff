#pragma once

#include <vector>

#include "mesh/mesh.h"

/// How a mesh is shared out among the ranks of a distributed run: every element belongs
/// to one part, every node is owned by one rank (the lowest part among its elements), and
/// the unknowns, the nodes without a prescribed value, are numbered rank after rank, so
/// that each rank's rows of the system are one contiguous range, in increasing node
/// number within a rank.
struct MeshPartition {
  int ranks = 1;
  std::vector<int> elementPart;     ///< per element: its rank
  std::vector<int> nodeOwner;       ///< per node: the rank that owns it
  std::vector<int> globalRow;       ///< per node: its row of the system, -1 for a value node
  std::vector<long long> firstRow;  ///< per rank, and one more: its first row
  std::vector<int> neumannPart;     ///< per Neumann face: the rank of an element holding it
  std::vector<int> robinPart;       ///< per Robin face: the rank of an element holding it
  std::vector<int> loneNodes;       ///< the nodes of no element, owned by rank 0

  long long nOfRows() const { return firstRow.back(); }
};

/// Owners and row numbers of a mesh whose elements are split as `elementPart` says
/// (values 0 .. ranks - 1). Takes time linear in the mesh.
MeshPartition partitionMesh(const Mesh& mesh, std::vector<int> elementPart, int ranks);

/// What one rank holds of a distributed mesh: its elements with their nodes, renumbered
/// locally (its owned nodes first, then the ghosts owned by other ranks, each in increasing
/// node number), with the faces and value nodes among them.
struct MeshPiece {
  Mesh mesh;                         ///< the local mesh: X, T, NBC, DBC, RBC in local numbers
  std::vector<int> originalNode;     ///< per local node: its number in the whole mesh
  std::vector<int> originalElement;  ///< per local element: its number in the whole mesh
  std::vector<long long> globalRow;  ///< per local node: its row, -1 for a value node
  std::vector<int> owner;            ///< per local node: the rank that owns it
  int nOfOwnedNodes = 0;             ///< the local nodes 0 .. nOfOwnedNodes - 1 are owned
  long long firstRow = 0;            ///< this rank's rows: firstRow .. lastRow - 1
  long long lastRow = 0;
  long long nOfRows = 0;    ///< of the whole system
  int wholeNodes = 0;       ///< nodes of the whole mesh
  int wholeElements = 0;    ///< elements of the whole mesh
  int wholeValueNodes = 0;  ///< value nodes of the whole mesh
  int wholeRobinFaces = 0;  ///< Robin faces of the whole mesh
};

/// Builds the pieces of all ranks one after the other, each handed to `take` as soon as
/// it is made, so that only one piece exists beside the whole mesh. Linear in the mesh.
class PieceMaker {
 public:
  PieceMaker(const Mesh& mesh, const MeshPartition& partition, int nodesPerFace);
  /// The piece of `rank`.
  MeshPiece piece(int rank);

 private:
  const Mesh& mesh_;
  const MeshPartition& partition_;
  int nodesPerFace_;
  std::vector<int> elementStart_, elements_;  // elements grouped by rank
  std::vector<int> neumannStart_, neumannFaces_;
  std::vector<int> robinStart_, robinFaces_;
  std::vector<int> localOf_;  // whole node -> local node of the piece being made, else -1
};
