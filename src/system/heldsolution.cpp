#include "system/heldsolution.h"

#include <algorithm>
#include <numeric>
#include <sstream>
#include <string>

#include "common/runerror.h"
#include "system/nodeelements.h"

namespace {

// "node <1-based number> at (<x>, <y>)", the coordinates to six significant digits.
std::string nodeWithPlace(const Mesh& mesh, int node) {
  std::ostringstream text;
  text << "node " << node + 1 << " at (" << mesh.X(node, 0) << ", " << mesh.X(node, 1) << ")";
  return text.str();
}

// The nodes that hold the solution: the Dirichlet nodes and the nodes of the Robin
// faces where a is not zero, whose term a u ties u down.
std::vector<int> holdingNodes(const Mesh& mesh, const std::vector<int>& robinHeldNodes) {
  std::vector<int> nodes;
  for (int j = 0; j < mesh.nOfDirchletNodes; ++j) nodes.push_back(nodeNumber(mesh.DBC, j, 0));
  nodes.insert(nodes.end(), robinHeldNodes.begin(), robinHeldNodes.end());
  return nodes;
}

// What holds the solution, in words, for the message of a node not joined to it.
std::string heldBy(const Mesh& mesh, bool robinHolds) {
  if (robinHolds) {
    return mesh.nOfDirchletNodes == 0 ? "any Robin boundary"
                                      : "any node whose value is prescribed or any Robin boundary";
  }
  // Both nodes are named with their places: a second node at the place of the
  // prescribed one is easily taken for it.
  const int prescribed = nodeNumber(mesh.DBC, 0, 0);
  return mesh.nOfDirchletNodes == 1
             ? nodeWithPlace(mesh, prescribed) + ", the node whose value is prescribed"
             : "any of the " + std::to_string(mesh.nOfDirchletNodes) +
                   " nodes whose values are prescribed";
}

// The root of node a's set in `parent`, halving the path on the way.
int rootOf(std::vector<int>& parent, int a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

// Whether each node is joined through elements to one of `holding`: the nodes of each
// element are put into one set, in one pass over the elements (union-find), and a node
// is reached when its set holds one of them.
std::vector<char> reachedFrom(const Mesh& mesh, const std::vector<int>& holding) {
  std::vector<int> parent(static_cast<std::size_t>(mesh.nOfNodes));
  std::iota(parent.begin(), parent.end(), 0);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    int root = rootOf(parent, nodeNumber(mesh.T, e, 0));
    for (Eigen::Index i = 1; i < mesh.T.cols(); ++i) {
      const int other = rootOf(parent, nodeNumber(mesh.T, e, i));
      parent[std::max(root, other)] = std::min(root, other);
      root = std::min(root, other);
    }
  }
  std::vector<char> heldRoot(static_cast<std::size_t>(mesh.nOfNodes), 0);
  for (int node : holding) heldRoot[rootOf(parent, node)] = 1;
  std::vector<char> reached(static_cast<std::size_t>(mesh.nOfNodes));
  for (int a = 0; a < mesh.nOfNodes; ++a) reached[a] = heldRoot[rootOf(parent, a)];
  return reached;
}

}  // namespace

void requireHeldSolution(const Mesh& mesh, const std::vector<int>& robinHeldNodes) {
  if (mesh.nOfDirchletNodes == 0 && robinHeldNodes.empty()) {
    throw RunError(mesh.nOfRobinFaces == 0
                       ? "the linear system is singular: the mesh has no Dirichlet node"
                       : "the linear system is singular: the mesh has no Dirichlet node, and a "
                         "is zero on every Robin face (there the condition is a flux)");
  }
  const std::vector<char> reached = reachedFrom(mesh, holdingNodes(mesh, robinHeldNodes));
  const auto unreached = std::find(reached.begin(), reached.end(), 0);
  if (unreached == reached.end()) return;
  throw RunError("the linear system is singular: " +
                 nodeWithPlace(mesh, static_cast<int>(unreached - reached.begin())) +
                 " is not joined through elements to " + heldBy(mesh, !robinHeldNodes.empty()));
}

std::vector<int> robinFaceNodes(const Mesh& mesh) {
  std::vector<int> nodes;
  for (int f = 0; f < mesh.nOfRobinFaces; ++f) {
    for (Eigen::Index k = 0; k + 1 < mesh.RBC.cols(); ++k)
      nodes.push_back(nodeNumber(mesh.RBC, f, k));
  }
  return nodes;
}
