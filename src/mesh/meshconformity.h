#pragma once

#include <vector>

#include "mesh/mesh.h"
#include "mesh/meshboundary.h"

/// An element edge: from local corner `local` to local corner `local + 1` (the last
/// corner to the first) of element `element`, both 0-based.
struct ElementEdge {
  int element;
  int local;
};

/// The corner-to-corner edges of a mesh's elements grouped by their lower corner node, by
/// a counting sort: the edges of node a are entries start[a] .. start[a + 1] - 1, in the
/// order of the elements, each with its higher corner node. The corner nodes are kept as
/// ints, element after element.
struct MeshEdges {
  struct Entry {
    int higher;
    ElementEdge edge;
  };
  int nOfCorners = 0;
  std::vector<int> corners;  ///< corner k of element e at e * nOfCorners + k
  std::vector<int> start;    ///< one more than the nodes
  std::vector<Entry> entries;

  /// Corner k of element e, for k from 0 to nOfCorners: corner nOfCorners is corner 0.
  int corner(int e, int k) const {
    return corners[static_cast<std::size_t>(e) * nOfCorners + (k < nOfCorners ? k : 0)];
  }
};

/// The edges of the mesh's elements, whose first nOfCorners nodes are their corners.
/// Takes time linear in the number of nodes and elements.
MeshEdges groupEdges(const Mesh& mesh, int nOfCorners);

/// Refuses a mesh that is not conforming, which would otherwise be solved silently wrong:
/// - a hanging node: a node of some element lying inside an edge that belongs to one
///   element only (local refinement without constraints: the edge is taken for a cut);
/// - an overlap: an element edge that belongs to one element only and has another
///   element's area on its outer side (an element lying over others);
/// - a fold: two elements sharing an edge whose other corners lie on the same side of it.
/// A crack, a cut of zero width, is allowed: its two sides are edges of one element each
/// whose end points coincide in place but are different nodes; the area across each
/// side is that of the element on the other side. Edges are taken as the straight lines
/// between their corners. Throws RunError naming the element file's line, the elements
/// and nodes involved and their places. Takes time n log n in the number of elements for
/// meshes whose elements are of comparable size.
void requireConformingMesh(const Mesh& mesh, int nOfCorners, const MeshFileNames& files);

/// The same from the mesh's edges as groupEdges gives them, for a caller that groups them
/// for checks of its own.
void requireConformingMesh(const Mesh& mesh, const MeshEdges& edges, const MeshFileNames& files);
