/*
 * Inverts the element-to-node table by a counting sort: one pass counts each node's elements, a
 * second files them.
 */
#include "system/nodeelements.h"

#include <numeric>

NodeElements elementsOfNodes(const Mesh& mesh, int nOfElementNodes) {
  NodeElements adjacency;
  adjacency.start.assign(mesh.nOfNodes + 1, 0);
  for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    // Counted one slot up, so the running sum makes start[a] node a's first position: counts 2, 1
    // give 0, 2, 3.
    for (int i = 0; i < nOfElementNodes; ++i) ++adjacency.start[nodeNumber(mesh.T, iElem, i) + 1];
  }
  std::partial_sum(adjacency.start.begin(), adjacency.start.end(), adjacency.start.begin());
  adjacency.elements.resize(adjacency.start.back());
  // A moving copy, as start must keep the range bounds.
  std::vector<int> next(adjacency.start.begin(), adjacency.start.end() - 1);
  for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    for (int i = 0; i < nOfElementNodes; ++i) {
      adjacency.elements[next[nodeNumber(mesh.T, iElem, i)]++] = iElem;
    }
  }
  return adjacency;
}
