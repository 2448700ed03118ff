#pragma once

#include <cstdint>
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
/// order of the elements. Also the corner nodes as ints, element after element, and for
/// each element edge the side of it on which its element lies.
struct MeshEdges {
  /// An element edge in the group of its lower corner node.
  struct Entry {
    int higher;  ///< its higher corner node
    int code;    ///< element * 8 + 4 when it starts at the lower node + local edge
    ElementEdge edge() const { return {code >> 3, code & 3}; }
    bool startsAtLower() const { return (code & 4) != 0; }
  };
  int nOfCorners = 0;
  std::vector<int> corners;  ///< corner k of element e at e * nOfCorners + k
  std::vector<int> start;    ///< one more than the nodes
  std::vector<Entry> entries;
  /// Per element, bit 2k (bit 2k + 1): whether its centroid c lies to the left of edge k
  /// seen from its start a (its end b), cross(b - a, c - a) > 0 (cross(a - b, c - b) > 0).
  std::vector<std::uint8_t> sides;

  /// Corner k of element e, for k from 0 to nOfCorners: corner nOfCorners is corner 0.
  int corner(int e, int k) const {
    return corners[static_cast<std::size_t>(e) * nOfCorners + (k < nOfCorners ? k : 0)];
  }
};

/// The edges of the mesh's elements, whose first nOfCorners nodes are their corners.
/// Takes time linear in the number of nodes and elements.
MeshEdges groupEdges(const Mesh& mesh, int nOfCorners);

/// The conformity check (requireConformingMesh) along a walk through the groups of
/// MeshEdges that finds the edges shared by two elements and those of one element only,
/// for a caller that walks them for checks of its own.
class ConformityWalk {
 public:
  ConformityWalk(const Mesh& mesh, const MeshEdges& edges, const MeshFileNames& files)
      : mesh_(mesh), edges_(edges), files_(files) {}
  /// The first two entries, in group order, of an edge of two or more elements: a fold
  /// when their elements lie on the same side of it. The fold of the lowest lower node,
  /// then higher node is refused.
  void shared(int lower, const MeshEdges::Entry& first, const MeshEdges::Entry& second);
  /// The entry of an edge of one element only.
  void alone(int lower, const MeshEdges::Entry& entry) { alone_.push_back({lower, entry}); }
  /// After the walk, refuses the mesh as requireConformingMesh does.
  void requireConforming() const;

 private:
  struct Alone {
    int lower;
    MeshEdges::Entry entry;
  };
  const Mesh& mesh_;
  const MeshEdges& edges_;
  const MeshFileNames& files_;
  std::vector<Alone> alone_;
  int foldLower_ = -1;
  MeshEdges::Entry foldFirst_{}, foldSecond_{};
};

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
