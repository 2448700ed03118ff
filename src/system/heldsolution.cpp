#include "system/heldsolution.h"

#include <algorithm>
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

// Whether each node is joined through elements to one of `holding`.
std::vector<char> reachedFrom(const Mesh& mesh, std::vector<int> holding) {
  const int nodesPerElement = static_cast<int>(mesh.T.cols());
  const NodeElements adjacency = elementsOfNodes(mesh, nodesPerElement);
  std::vector<char> reached(mesh.nOfNodes, 0);
  std::vector<char> elementDone(mesh.nOfElements, 0);
  for (int node : holding) reached[node] = 1;
  for (std::size_t next = 0; next < holding.size(); ++next) {
    const int b = holding[next];
    for (int k = adjacency.start[b]; k < adjacency.start[b + 1]; ++k) {
      const int e = adjacency.elements[k];
      if (elementDone[e]) continue;
      elementDone[e] = 1;
      for (int i = 0; i < nodesPerElement; ++i) {
        const int a = nodeNumber(mesh.T, e, i);
        if (!reached[a]) holding.push_back(a);
        reached[a] = 1;
      }
    }
  }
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
