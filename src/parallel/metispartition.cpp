/*
 * Splits the elements of a mesh into parts with METIS. elementGraph first lists the elements
 * around each corner node, then uses those lists to find the neighbour across each edge;
 * partitionElements hands the resulting graph to METIS and copies the parts into plain ints. One
 * part or an empty mesh skips both steps.
 */
#include <metis.h>

#include <numeric>
#include <string>

#include "common/runerror.h"
#include "parallel/elementpartition.h"

namespace {

// The element graph: element e is joined to the elements across its edges, those of f
// at adjacent[start[f]] .. adjacent[start[f + 1] - 1]. An edge's other element is found
// among the elements of its first corner, so the graph takes time linear in the mesh.
struct ElementGraph {
  std::vector<idx_t> start;
  std::vector<idx_t> adjacent;
};

int cornerOf(const Mesh& mesh, int e, int k) { return static_cast<int>(mesh.T(e, k)); }

ElementGraph elementGraph(const Mesh& mesh, int nOfCorners) {
  // Just the corners are entered: two of them settle whether an edge is shared, also for elements
  // with further nodes.
  std::vector<int> first(mesh.nOfNodes + 1, 0), elements;
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < nOfCorners; ++k) ++first[cornerOf(mesh, e, k) + 1];
  }
  std::partial_sum(first.begin(), first.end(), first.begin());
  elements.resize(first.back());
  std::vector<int> next(first.begin(), first.end() - 1);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < nOfCorners; ++k) elements[next[cornerOf(mesh, e, k)]++] = e;
  }
  ElementGraph graph;
  graph.start.assign(mesh.nOfElements + 1, 0);
  graph.adjacent.reserve(static_cast<std::size_t>(mesh.nOfElements) * nOfCorners);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < nOfCorners; ++k) {
      // The modulo closes the outline: with 3 corners, the last edge joins corner 2 to corner 0.
      const int a = cornerOf(mesh, e, k), b = cornerOf(mesh, e, (k + 1) % nOfCorners);
      for (int i = first[a]; i < first[a + 1]; ++i) {
        const int f = elements[i];
        // Element e is in the list of its own corner and must not become its own neighbour. An
        // edge on the boundary finds no other element and adds nothing.
        if (f == e) continue;
        bool holdsB = false;
        for (int j = 0; j < nOfCorners; ++j) holdsB = holdsB || cornerOf(mesh, f, j) == b;
        if (!holdsB) continue;
        graph.adjacent.push_back(f);
        break;
      }
    }
    graph.start[e + 1] = static_cast<idx_t>(graph.adjacent.size());
  }
  return graph;
}

}  // namespace

std::vector<int> partitionElements(const Mesh& mesh, int nOfCorners, int parts) {
  if (parts == 1 || mesh.nOfElements == 0) return std::vector<int>(mesh.nOfElements, 0);
  ElementGraph graph = elementGraph(mesh, nOfCorners);
  idx_t options[METIS_NOPTIONS];
  METIS_SetDefaultOptions(options);
  // Part numbers and graph indices count from 0.
  options[METIS_OPTION_NUMBERING] = 0;
  idx_t nOfElements = mesh.nOfElements, constraints = 1, nOfParts = parts, cut = 0;
  std::vector<idx_t> elementPart(nOfElements);
  // The null weights make all elements and shared edges count alike, and the null targets ask for
  // parts of equal size.
  const int status = METIS_PartGraphKway(
      &nOfElements, &constraints, graph.start.data(), graph.adjacent.data(), nullptr, nullptr,
      nullptr, &nOfParts, nullptr, nullptr, options, &cut, elementPart.data());
  if (status != METIS_OK) {
    throw RunError("the mesh cannot be split into " + std::to_string(parts) +
                   " parts: METIS failed (status " + std::to_string(status) + ")");
  }
  return std::vector<int>(elementPart.begin(), elementPart.end());
}

bool metisIsBuilt() { return true; }
