#pragma once

#include <limits>
#include <vector>

#include "mesh/mesh.h"

/// An element edge: from local corner `local` to local corner `local + 1` (the last
/// corner to the first) of element `element`, both 0-based.
struct ElementEdge {
  int element;
  int local;
};

/// The box of the corners of a run of consecutive elements: run r holds elements
/// elementsPerRun * r to elementsPerRun * (r + 1) - 1. The whole plane when a corner of
/// one of them is not finite.
struct CornerBox {
  double low[2];
  double high[2];
};
inline constexpr int elementsPerRun = 64;

/// Where the second half of a pass over n elements begins: at the start of a run.
inline int secondHalfOf(int n) { return n / 2 / elementsPerRun * elementsPerRun; }

/// An edge that two or more elements share in a way the boundary check refuses: the
/// first two of them with different mid-side nodes or with the same corners (count 2),
/// or more than two elements (count 3, the first three). Count 0: no such edge.
struct SharedEdgeFault {
  int count = 0;
  ElementEdge edges[3] = {};
};

/// What one survey of a mesh's elements and of their corner-to-corner edges finds. An
/// edge is matched at its lower corner node; "first" below means first by lower corner
/// node, then by element and local edge, the order of a walk through the edges grouped
/// by their lower corner node.
struct MeshSurvey {
  /// The edges of one element only, first ones first.
  std::vector<ElementEdge> alone;
  /// The first refused edge of two or more elements.
  SharedEdgeFault fault;
  /// A fold: the first two elements of an edge, which lie on the same side of it (their
  /// centroids, seen along the edge of the first). Of all folds, the one of the lowest
  /// lower corner node, then of the lowest higher corner node.
  bool folded = false;
  ElementEdge foldFirst{}, foldSecond{};
  /// Per run of consecutive elements, the box of their corners.
  std::vector<CornerBox> runBoxes;
  /// The squared length of the shortest element edge.
  double shortestSquared = std::numeric_limits<double>::infinity();
  /// Whether every element is plainly nondegenerate: its sides straight (a quadratic
  /// element's mid-side nodes at the middles of its edges, as JacobianBound takes them)
  /// and det J at its corners, which bounds det J over it, of one sign and farther from
  /// zero than a thousand times what rounding and the offsets of the mid-side nodes
  /// could change it by. The full check of degenerate elements is needed otherwise.
  bool plainlyNondegenerate = true;
};

/// Surveys the mesh, whose elements' first nOfCorners nodes are their corners, in two
/// halves that run on two threads for a large mesh. Takes time linear in the number of
/// nodes and elements for elements of a bounded number of edges at each node, n log n
/// otherwise.
MeshSurvey surveyMesh(const Mesh& mesh, int nOfCorners);
