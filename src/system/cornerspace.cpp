#include "system/cornerspace.h"

#include "system/nodeelements.h"

namespace {

// The corners of a quadratic element: 3 of a 6-node triangle, 4 of an 8-node
// quadrilateral; 0 for linear elements.
int quadraticCornerCount(const Mesh& mesh) {
  if (mesh.T.cols() == 6) return 3;
  if (mesh.T.cols() == 8) return 4;
  return 0;
}

// Per node: its two ends when it lies inside an edge (edge node k of an element sits
// between its corners k and k + 1, the last one between the last corner and the first),
// -1 for the others.
std::vector<int> edgeEnds(const Mesh& mesh, int corners) {
  std::vector<int> ends(2 * static_cast<std::size_t>(mesh.nOfNodes), -1);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < corners; ++k) {
      const int node = nodeNumber(mesh.T, e, corners + k);
      ends[2 * node] = nodeNumber(mesh.T, e, k);
      ends[2 * node + 1] = nodeNumber(mesh.T, e, (k + 1) % corners);
    }
  }
  return ends;
}

}  // namespace

std::vector<char> quadraticCorners(const Mesh& mesh) {
  std::vector<char> corner(static_cast<std::size_t>(mesh.nOfNodes), 0);
  const int corners = quadraticCornerCount(mesh);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < corners; ++k) corner[nodeNumber(mesh.T, e, k)] = 1;
  }
  return corner;
}

CornerSpace cornerSpace(const Mesh& mesh, const std::vector<long long>& rowOf, int nOfOwnedNodes,
                        const std::vector<long long>& cornerOf, long long firstCorner,
                        long long lastCorner) {
  CornerSpace space;
  space.firstCorner = firstCorner;
  space.lastCorner = lastCorner;
  const std::vector<int> ends = edgeEnds(mesh, quadraticCornerCount(mesh));
  for (int node = 0; node < nOfOwnedNodes; ++node) {
    if (rowOf[node] < 0) continue;
    int size = 0;
    const auto add = [&](long long corner, double weight) {
      if (corner < 0) return;  // a prescribed corner: not in the space
      space.columns.push_back(corner);
      space.weights.push_back(weight);
      ++size;
    };
    if (cornerOf[node] >= 0) {
      add(cornerOf[node], 1.0);
    } else if (ends[2 * node] >= 0) {
      add(cornerOf[ends[2 * node]], 0.5);
      add(cornerOf[ends[2 * node + 1]], 0.5);
    }
    space.rowSizes.push_back(size);
  }
  return space;
}

CornerSpace wholeCornerSpace(const Mesh& mesh, const std::vector<long long>& rowOf) {
  const std::vector<char> corner = quadraticCorners(mesh);
  std::vector<long long> cornerOf(static_cast<std::size_t>(mesh.nOfNodes), -1);
  long long nOfCorners = 0;
  for (int node = 0; node < mesh.nOfNodes; ++node) {
    if (corner[node] && rowOf[node] >= 0) cornerOf[node] = nOfCorners++;
  }
  return cornerSpace(mesh, rowOf, mesh.nOfNodes, cornerOf, 0, nOfCorners);
}
