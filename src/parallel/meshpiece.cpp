/*
 * Shares a mesh out among ranks and cuts out what each rank holds. partitionMesh turns a part per
 * element into node owners, contiguous row ranges and a rank per boundary face; PieceMaker groups
 * elements and faces by rank once, and each call of piece then copies one rank's share with its
 * nodes renumbered from 0. Both rest on the same counting sort, groupBy. The partition must be
 * complete before a PieceMaker is built on it, and the localOf_ table is scratch space that each
 * call has to hand back filled with -1.
 */
#include "parallel/meshpiece.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

using Eigen::Index;
using Eigen::MatrixXd;

// The tables keep node numbers as doubles, so they are cast back to int before they can index a
// vector.
int nodeAt(const MatrixXd& table, Index row, Index col) {
  return static_cast<int>(table(row, col));
}

// Items 0 .. n - 1 grouped by their group (0 .. groups - 1), in increasing order within a
// group: the items of group g are items[start[g]] .. items[start[g + 1] - 1].
void groupBy(const std::vector<int>& groupOf, int groups, std::vector<int>& start,
             std::vector<int>& items) {
  start.assign(groups + 1, 0);
  // Counts go one slot late so that the running sum turns them into starts. With groupOf {1, 0, 1}
  // and 2 groups, start is first {0, 1, 2}, then {0, 1, 3}, and items ends as {1, 0, 2}.
  for (int group : groupOf) ++start[group + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  items.resize(groupOf.size());
  std::vector<int> next(start.begin(), start.end() - 1);
  for (std::size_t item = 0; item < groupOf.size(); ++item) {
    items[next[groupOf[item]]++] = static_cast<int>(item);
  }
}

// Per node, the lowest part among the elements that hold it; INT_MAX for a node of no
// element.
std::vector<int> lowestParts(const Mesh& mesh, const std::vector<int>& elementPart) {
  std::vector<int> owner(mesh.nOfNodes, INT_MAX);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (Index i = 0; i < mesh.T.cols(); ++i) {
      int& node = owner[nodeAt(mesh.T, e, i)];
      node = std::min(node, elementPart[e]);
    }
  }
  return owner;
}

// Per face of `faces` (its first two columns being two of its nodes), the part of an
// element that holds both: one found among the elements of its first node.
std::vector<int> faceParts(const Mesh& mesh, const MatrixXd& faces, Index nOfFaces,
                           const std::vector<int>& elementPart, const std::vector<int>& start,
                           const std::vector<int>& elementsOfNode) {
  std::vector<int> parts(nOfFaces, 0);
  for (Index f = 0; f < nOfFaces; ++f) {
    const int a = nodeAt(faces, f, 0), b = nodeAt(faces, f, 1);
    // The elements of a node come in increasing number, so a face shared by two elements goes to
    // the lower-numbered one. A face for which no element matches keeps part 0.
    for (int k = start[a]; k < start[a + 1]; ++k) {
      const int e = elementsOfNode[k];
      bool holdsB = false;
      for (Index i = 0; i < mesh.T.cols(); ++i) holdsB = holdsB || nodeAt(mesh.T, e, i) == b;
      if (!holdsB) continue;
      parts[f] = elementPart[e];
      break;
    }
  }
  return parts;
}

// The elements of every node, grouped by node.
void elementsOfNodes(const Mesh& mesh, std::vector<int>& start, std::vector<int>& elements) {
  // Every entry of T is an item numbered e * cols + i, grouped by the node it names. With 3 nodes
  // per element, entry 7 is node 1 of element 2, and 7 / 3 gives back the 2.
  std::vector<int> nodeOfEntry(static_cast<std::size_t>(mesh.T.size()));
  std::size_t k = 0;
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (Index i = 0; i < mesh.T.cols(); ++i) nodeOfEntry[k++] = nodeAt(mesh.T, e, i);
  }
  groupBy(nodeOfEntry, mesh.nOfNodes, start, elements);
  const int perElement = static_cast<int>(mesh.T.cols());
  for (int& entry : elements) entry /= perElement;  // entry number -> element number
}

}  // namespace

MeshPartition partitionMesh(const Mesh& mesh, std::vector<int> elementPart, int ranks) {
  MeshPartition partition;
  partition.ranks = ranks;
  partition.elementPart = std::move(elementPart);
  partition.nodeOwner = lowestParts(mesh, partition.elementPart);
  for (int node = 0; node < mesh.nOfNodes; ++node) {
    // INT_MAX cannot index firstRow, so the nodes of no element must get rank 0 here, before the
    // rows are counted.
    if (partition.nodeOwner[node] != INT_MAX) continue;
    partition.nodeOwner[node] = 0;
    partition.loneNodes.push_back(node);
  }
  // A flag per node, not a count, so a node listed twice in DBC is still left out of the numbering
  // just once.
  std::vector<char> hasValue(mesh.nOfNodes, 0);
  for (Index j = 0; j < mesh.DBC.rows(); ++j) hasValue[nodeAt(mesh.DBC, j, 0)] = 1;
  // Unknowns are counted per owner one slot late, then summed: ranks owning 3 and 2 unknowns give
  // firstRow {0, 3, 5}, that is rows 0 to 2 and 3 to 4. The last entry is the size of the system.
  partition.firstRow.assign(ranks + 1, 0);
  for (int node = 0; node < mesh.nOfNodes; ++node) {
    if (!hasValue[node]) ++partition.firstRow[partition.nodeOwner[node] + 1];
  }
  std::partial_sum(partition.firstRow.begin(), partition.firstRow.end(),
                   partition.firstRow.begin());
  // One running row per rank, copied so that firstRow itself stays intact. Walking the nodes in
  // order makes the rows increase with the node number within a rank.
  std::vector<long long> next(partition.firstRow.begin(), partition.firstRow.end() - 1);
  partition.globalRow.assign(mesh.nOfNodes, -1);
  for (int node = 0; node < mesh.nOfNodes; ++node) {
    if (!hasValue[node])
      partition.globalRow[node] = static_cast<int>(next[partition.nodeOwner[node]]++);
  }
  std::vector<int> start, elements;
  elementsOfNodes(mesh, start, elements);
  partition.neumannPart =
      faceParts(mesh, mesh.NBC, mesh.nOfNeumannFaces, partition.elementPart, start, elements);
  partition.robinPart =
      faceParts(mesh, mesh.RBC, mesh.nOfRobinFaces, partition.elementPart, start, elements);
  return partition;
}

// Mesh and partition are kept by reference and must outlive this object. Grouping here once lets
// piece take a rank's elements and faces as slices.
PieceMaker::PieceMaker(const Mesh& mesh, const MeshPartition& partition, int nodesPerFace)
    : mesh_(mesh), partition_(partition), nodesPerFace_(nodesPerFace) {
  groupBy(partition.elementPart, partition.ranks, elementStart_, elements_);
  groupBy(partition.neumannPart, partition.ranks, neumannStart_, neumannFaces_);
  groupBy(partition.robinPart, partition.ranks, robinStart_, robinFaces_);
  localOf_.assign(mesh.nOfNodes, -1);
}

namespace {

// The rows `rows` of a face table with their node columns renumbered to local nodes.
MatrixXd localFaces(const MatrixXd& faces, const std::vector<int>& rows, int nodesPerFace,
                    const std::vector<int>& localOf) {
  MatrixXd local(static_cast<Index>(rows.size()), faces.cols());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    local.row(static_cast<Index>(k)) = faces.row(rows[k]);
    for (int i = 0; i < nodesPerFace; ++i)
      local(static_cast<Index>(k), i) = localOf[nodeAt(faces, rows[k], i)];
  }
  return local;
}

std::vector<int> slice(const std::vector<int>& items, const std::vector<int>& start, int group) {
  return std::vector<int>(items.begin() + start[group], items.begin() + start[group + 1]);
}

}  // namespace

// Ranks may be asked for in any order, but calls on one PieceMaker share localOf_ and must not
// overlap.
MeshPiece PieceMaker::piece(int rank) {
  MeshPiece piece;
  piece.originalElement = slice(elements_, elementStart_, rank);
  // The piece's nodes: owned ones first, then ghosts, each in increasing node number.
  std::vector<int> owned, ghosts;
  for (int e : piece.originalElement) {
    for (Index i = 0; i < mesh_.T.cols(); ++i) {
      const int node = nodeAt(mesh_.T, e, i);
      if (localOf_[node] != -1) continue;
      // The 0 only marks the node as seen, so that neighbouring elements do not add it again; its
      // real local number is known after the sorting below.
      localOf_[node] = 0;
      (partition_.nodeOwner[node] == rank ? owned : ghosts).push_back(node);
    }
  }
  // A node of no element is owned by rank 0 and written with its piece.
  if (rank == 0) {
    for (int node : partition_.loneNodes) owned.push_back(node);
  }
  // Halo looks up owned nodes by binary search in originalNode, which needs this order.
  std::sort(owned.begin(), owned.end());
  std::sort(ghosts.begin(), ghosts.end());
  piece.nOfOwnedNodes = static_cast<int>(owned.size());
  piece.originalNode = owned;
  piece.originalNode.insert(piece.originalNode.end(), ghosts.begin(), ghosts.end());
  const int nLocal = static_cast<int>(piece.originalNode.size());
  Mesh& local = piece.mesh;
  local.X.resize(nLocal, 2);
  piece.globalRow.resize(nLocal);
  piece.owner.resize(nLocal);
  for (int k = 0; k < nLocal; ++k) {
    const int node = piece.originalNode[k];
    // Replaces the marks by final numbers; T and the face tables below are renumbered through
    // them, so this loop has to come first.
    localOf_[node] = k;
    local.X.row(k) = mesh_.X.row(node);
    piece.globalRow[k] = partition_.globalRow[node];
    piece.owner[k] = partition_.nodeOwner[node];
  }
  local.T.resize(static_cast<Index>(piece.originalElement.size()), mesh_.T.cols());
  for (std::size_t k = 0; k < piece.originalElement.size(); ++k) {
    for (Index i = 0; i < mesh_.T.cols(); ++i) {
      local.T(static_cast<Index>(k), i) = localOf_[nodeAt(mesh_.T, piece.originalElement[k], i)];
    }
  }
  local.NBC =
      localFaces(mesh_.NBC, slice(neumannFaces_, neumannStart_, rank), nodesPerFace_, localOf_);
  local.RBC = localFaces(mesh_.RBC, slice(robinFaces_, robinStart_, rank), nodesPerFace_, localOf_);
  std::vector<int> valueRows;
  for (Index j = 0; j < mesh_.DBC.rows(); ++j) {
    // Entries of localOf_ are now 0 or more just for this piece's nodes. Ghosts count too, so a
    // value node on a border between ranks appears in several pieces.
    if (localOf_[nodeAt(mesh_.DBC, j, 0)] >= 0) valueRows.push_back(static_cast<int>(j));
  }
  local.DBC = localFaces(mesh_.DBC, valueRows, 1, localOf_);
  local.nOfNodes = nLocal;
  local.nOfElements = static_cast<int>(local.T.rows());
  local.nOfNeumannFaces = static_cast<int>(local.NBC.rows());
  local.nOfRobinFaces = static_cast<int>(local.RBC.rows());
  local.nOfDirchletNodes = static_cast<int>(local.DBC.rows());
  local.meshRefinement = mesh_.meshRefinement;
  local.meshSize = mesh_.meshSize;
  // Undoes the numbering for the next call, which would otherwise take these nodes as already seen
  // and leave them out. Only the piece's own nodes were touched, so only they are reset.
  for (int node : piece.originalNode) localOf_[node] = -1;
  piece.firstRow = partition_.firstRow[rank];
  piece.lastRow = partition_.firstRow[rank + 1];
  piece.nOfRows = partition_.nOfRows();
  piece.wholeNodes = mesh_.nOfNodes;
  piece.wholeElements = mesh_.nOfElements;
  piece.wholeValueNodes = mesh_.nOfDirchletNodes;
  piece.wholeRobinFaces = mesh_.nOfRobinFaces;
  return piece;
}
