#include "mesh/meshboundary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "mesh/elementcheck.h"

// The boundary comes from the elements, not from the node numbering: an element edge
// that belongs to one element only is a boundary edge, and the boundary edges whose
// nodes all lie on x = 0 or x = 1 are the faces of that side. Edges are matched through
// their lower corner node, so the whole search is linear in the mesh.

namespace {

using Eigen::MatrixXd;

// Side index stored in the last column of NBC, handed on to the boundary flux.
const int neumannFluxIndexBoundaryX0 = 1;
const int neumannFluxIndexBoundaryX1 = 2;

// The shortest text that reads back as the same double.
std::string number(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string nodeName(int node) { return "node " + std::to_string(node + 1); }

std::string elementName(int element) { return "element " + std::to_string(element + 1); }

// "<node file>:<line>: " for a node and "<element file>:<line>: " for an element.
std::string nodeLine(const MeshFileNames& files, int node) {
  return files.nodes + ":" + std::to_string(node + 2) + ": ";
}

std::string elementLine(const MeshFileNames& files, int element) {
  return files.elements + ":" + std::to_string(element + 2) + ": ";
}

std::string place(const MatrixXd& X, int node) {
  return nodeName(node) + " at (" + number(X(node, 0)) + ", " + number(X(node, 1)) + ")";
}

// The connectivity as ints, element after element: the corners, then for quadratic
// elements the mid-side node of each edge k, the edge from corner k to corner k + 1.
// Edge `id` is edge id % corners of element id / corners.
class Elements {
 public:
  Elements(const Mesh& mesh, const ElementKind& element)
      : corners(element.nOfCorners),
        perElement(element.nOfNodes),
        nodes_(static_cast<std::size_t>(mesh.nOfElements) * perElement) {
    for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
      for (int k = 0; k < perElement; ++k)
        nodes_[at(iElem, k)] = static_cast<int>(mesh.T(iElem, k));
    }
  }

  int count() const { return static_cast<int>(nodes_.size() / perElement); }
  int element(int id) const { return id / corners; }
  int node(int iElem, int k) const { return nodes_[at(iElem, k)]; }
  int corner(int iElem, int k) const { return nodes_[at(iElem, k % corners)]; }
  int start(int id) const { return corner(id / corners, id % corners); }
  int end(int id) const { return corner(id / corners, id % corners + 1); }
  int middle(int id) const {
    return perElement > corners ? nodes_[at(id / corners, corners + id % corners)] : -1;
  }
  int lower(int id) const { return std::min(start(id), end(id)); }
  int higher(int id) const { return std::max(start(id), end(id)); }
  int edgeCount() const { return count() * corners; }

  const int corners;
  const int perElement;

 private:
  std::size_t at(int iElem, int k) const {
    return static_cast<std::size_t>(iElem) * perElement + k;
  }
  std::vector<int> nodes_;
};

// Every element edge, grouped by its lower corner node: the edges of node a are the
// entries start[a] .. start[a + 1] - 1, each with its higher corner node.
struct EdgesByLowerNode {
  std::vector<int> start;
  std::vector<int> higher;
  std::vector<int> edge;
};

EdgesByLowerNode edgesByLowerNode(const Elements& elements, int nOfNodes) {
  EdgesByLowerNode byNode;
  const int nOfEdges = elements.edgeCount();
  byNode.start.assign(nOfNodes + 1, 0);
  for (int id = 0; id < nOfEdges; ++id) ++byNode.start[elements.lower(id) + 1];
  std::partial_sum(byNode.start.begin(), byNode.start.end(), byNode.start.begin());
  byNode.higher.resize(nOfEdges);
  byNode.edge.resize(nOfEdges);
  std::vector<int> next(byNode.start.begin(), byNode.start.end() - 1);
  for (int id = 0; id < nOfEdges; ++id) {
    const int slot = next[elements.lower(id)]++;
    byNode.higher[slot] = elements.higher(id);
    byNode.edge[slot] = id;
  }
  return byNode;
}

bool sameCorners(const Elements& elements, int first, int second) {
  for (int k = 0; k < elements.corners; ++k) {
    bool found = false;
    for (int j = 0; j < elements.corners; ++j) {
      found = found || elements.corner(first, k) == elements.corner(second, j);
    }
    if (!found) return false;
  }
  return true;
}

std::string edgeName(const Elements& elements, int id) {
  return "the edge from " + nodeName(elements.start(id)) + " to " + nodeName(elements.end(id));
}

[[noreturn]] void refuseRepeated(int first, int second, const MeshFileNames& files) {
  const int earlier = std::min(first, second), later = std::max(first, second);
  throw RunError(elementLine(files, later) + elementName(later) + " repeats " +
                 elementName(earlier) + ": both have the same corner nodes");
}

// Two elements that share an edge: different elements with the same mid-side node.
void requireConforming(const Elements& elements, int id, int otherId, const MeshFileNames& files) {
  const int e = elements.element(id), other = elements.element(otherId);
  if (sameCorners(elements, e, other)) refuseRepeated(e, other, files);
  if (elements.middle(id) != elements.middle(otherId)) {
    throw RunError(elementLine(files, other) + elementName(e) + " and " + elementName(other) +
                   " share " + edgeName(elements, id) + " but not its mid-side node (" +
                   nodeName(elements.middle(id)) + " and " + nodeName(elements.middle(otherId)) +
                   ")");
  }
}

[[noreturn]] void refuseSharedByMore(const Elements& elements, const int (&ids)[3],
                                     const MeshFileNames& files) {
  int e[3];
  for (int k = 0; k < 3; ++k) e[k] = elements.element(ids[k]);
  for (int k = 0; k < 3; ++k) {
    if (sameCorners(elements, e[k], e[(k + 1) % 3])) {
      refuseRepeated(e[k], e[(k + 1) % 3], files);
    }
  }
  throw RunError(elementLine(files, e[2]) + edgeName(elements, ids[0]) +
                 " belongs to more than two elements: " + elementName(e[0]) + ", " +
                 elementName(e[1]) + " and " + elementName(e[2]));
}

double squaredLength(const MatrixXd& X, int a, int b) {
  const double dx = X(b, 0) - X(a, 0), dy = X(b, 1) - X(a, 1);
  return dx * dx + dy * dy;
}

// Per node, the distance to a side below which it lies on it, and the distance outside
// the square below which it counts as in it: min(1e-6, h/100), h the shortest
// corner-to-corner edge of the elements that have the node (1e-6 for a node of no
// element). Positive once the elements are known not to be degenerate. One pass over
// the elements.
std::vector<double> sideTolerances(const Elements& elements, const MatrixXd& X) {
  std::vector<double> shortestSquared(X.rows(), std::numeric_limits<double>::infinity());
  for (int iElem = 0; iElem < elements.count(); ++iElem) {
    double shortest = std::numeric_limits<double>::infinity();
    for (int k = 0; k < elements.corners; ++k) {
      shortest = std::min(
          shortest, squaredLength(X, elements.corner(iElem, k), elements.corner(iElem, k + 1)));
    }
    for (int k = 0; k < elements.perElement; ++k) {
      double& atNode = shortestSquared[elements.node(iElem, k)];
      atNode = std::min(atNode, shortest);
    }
  }
  std::vector<double> tolerance(X.rows());
  for (std::size_t i = 0; i < tolerance.size(); ++i) {
    tolerance[i] =
        std::min(sideToleranceLimit, sideToleranceFraction * std::sqrt(shortestSquared[i]));
  }
  return tolerance;
}

void requireNodesInSquare(const MatrixXd& X, const std::vector<double>& tolerance,
                          const MeshFileNames& files) {
  for (int i = 0; i < X.rows(); ++i) {
    const double low = -tolerance[i], high = 1.0 + tolerance[i];
    const double x = X(i, 0), y = X(i, 1);
    if (!(x > low && x < high && y > low && y < high)) {
      throw RunError(nodeLine(files, i) + place(X, i) +
                     " lies outside the unit square [0, 1] x [0, 1] by min(1e-6, h/100) or "
                     "more, h the shortest edge of its elements");
    }
  }
}

// The edges that belong to one element only, in increasing lower corner node, and the
// squared length of the shortest edge.
struct EdgeScan {
  std::vector<int> boundary;
  double shortestSquared = std::numeric_limits<double>::infinity();
};

// Matches the edges of one lower corner node at a time: within the group of node a,
// the first entry of each higher node b is first[b] (valid while seenFrom[b] == a) and
// the second second[b]; a third is refused.
class EdgeMatcher {
 public:
  EdgeMatcher(const Elements& elements, const EdgesByLowerNode& byNode, int nOfNodes,
              const MeshFileNames& files)
      : elements_(elements),
        byNode_(byNode),
        files_(files),
        seenFrom_(nOfNodes, -1),
        first_(nOfNodes, -1),
        second_(nOfNodes, -1) {}

  /// Matches the edges of node a; then the entry s holds an edge once when first(s).
  void match(int a) {
    for (int s = byNode_.start[a]; s < byNode_.start[a + 1]; ++s) {
      const int b = byNode_.higher[s];
      if (seenFrom_[b] != a) {
        seenFrom_[b] = a;
        first_[b] = s;
        second_[b] = -1;
      } else if (second_[b] < 0) {
        second_[b] = s;
        requireConforming(elements_, edge(first_[b]), edge(s), files_);
      } else {
        refuseSharedByMore(elements_, {edge(first_[b]), edge(second_[b]), edge(s)}, files_);
      }
    }
  }

  bool first(int s) const { return first_[byNode_.higher[s]] == s; }
  bool alone(int s) const { return second_[byNode_.higher[s]] < 0; }
  int edge(int s) const { return byNode_.edge[s]; }

 private:
  const Elements& elements_;
  const EdgesByLowerNode& byNode_;
  const MeshFileNames& files_;
  std::vector<int> seenFrom_, first_, second_;
};

EdgeScan scanEdges(const Elements& elements, const MatrixXd& X, const MeshFileNames& files) {
  const int nOfNodes = static_cast<int>(X.rows());
  const EdgesByLowerNode byNode = edgesByLowerNode(elements, nOfNodes);
  EdgeMatcher matcher(elements, byNode, nOfNodes, files);
  EdgeScan scan;
  for (int a = 0; a < nOfNodes; ++a) {
    matcher.match(a);
    for (int s = byNode.start[a]; s < byNode.start[a + 1]; ++s) {
      if (!matcher.first(s)) continue;
      scan.shortestSquared = std::min(scan.shortestSquared, squaredLength(X, a, byNode.higher[s]));
      if (matcher.alone(s)) scan.boundary.push_back(matcher.edge(s));
    }
  }
  return scan;
}

// One side of the square: the line x = x, its side index and its name in messages.
struct Side {
  double x;
  int index;
  const char* name;
};

const Side sideX0{0.0, neumannFluxIndexBoundaryX0, "x = 0"};
const Side sideX1{1.0, neumannFluxIndexBoundaryX1, "x = 1"};

// The nodes' coordinates with their side tolerances.
struct Nodes {
  const MatrixXd& X;
  const std::vector<double>& tolerance;
};

bool onSide(const Nodes& nodes, int node, const Side& side) {
  return std::abs(nodes.X(node, 0) - side.x) < nodes.tolerance[node];
}

// A face on a side: its end nodes by increasing y and its mid-side node (-1 if linear).
struct SideFace {
  int lower;
  int middle;
  int upper;
};

// The boundary edges on the side, from y = 0 upward.
std::vector<SideFace> facesOnSide(const std::vector<int>& boundary, const Elements& elements,
                                  const Nodes& nodes, const Side& side) {
  const MatrixXd& X = nodes.X;
  std::vector<SideFace> faces;
  for (int id : boundary) {
    const int p = elements.start(id), q = elements.end(id), m = elements.middle(id);
    const bool along =
        onSide(nodes, p, side) && onSide(nodes, q, side) && (m < 0 || onSide(nodes, m, side));
    if (!along) continue;
    faces.push_back(X(q, 1) < X(p, 1) ? SideFace{q, m, p} : SideFace{p, m, q});
  }
  std::sort(faces.begin(), faces.end(), [&X](const SideFace& f, const SideFace& g) {
    if (X(f.lower, 1) != X(g.lower, 1)) return X(f.lower, 1) < X(g.lower, 1);
    return X(f.upper, 1) < X(g.upper, 1);
  });
  return faces;
}

std::string height(const MatrixXd& X, int node) {
  return nodeName(node) + " (y = " + number(X(node, 1)) + ")";
}

// The rule of an element edge on a side, closing the messages of an uncovered side.
const char* const onSideRule =
    " (an element edge lies on the side when each of its nodes lies closer to it than min(1e-6, "
    "h/100), h the shortest edge of the node's elements)";

[[noreturn]] void refuseGap(const Side& side, const std::string& from, const std::string& to,
                            const MeshFileNames& files) {
  throw RunError(files.elements + ": the side " + side.name +
                 " is not covered by element edges between " + from + " and " + to + onSideRule);
}

// Consecutive faces must meet at a node: otherwise a gap, an overlap or two nodes in one place.
void requireJoined(const SideFace& below, const SideFace& above, const MatrixXd& X,
                   const Side& side, const MeshFileNames& files) {
  if (above.lower == below.upper) return;
  const double top = X(below.upper, 1), bottom = X(above.lower, 1);
  if (bottom > top) refuseGap(side, height(X, below.upper), height(X, above.lower), files);
  const std::string what = bottom < top ? "overlap between " : "do not meet at one node: ";
  throw RunError(files.elements + ": element edges on the side " + side.name + " " + what +
                 height(X, above.lower) + " and " + height(X, below.upper));
}

// The faces run from y = 0 to y = 1, each beginning where the one below ends.
void requireCovered(const std::vector<SideFace>& faces, const Nodes& nodes, const Side& side,
                    const MeshFileNames& files) {
  const MatrixXd& X = nodes.X;
  if (faces.empty()) {
    throw RunError(files.elements + ": no element edge lies on the side " + side.name + onSideRule);
  }
  const int bottom = faces.front().lower, top = faces.back().upper;
  if (!(X(bottom, 1) < nodes.tolerance[bottom])) {
    refuseGap(side, "y = 0", height(X, bottom), files);
  }
  for (std::size_t k = 1; k < faces.size(); ++k)
    requireJoined(faces[k - 1], faces[k], X, side, files);
  if (!(1.0 - X(top, 1) < nodes.tolerance[top])) {
    refuseGap(side, height(X, top), "y = 1", files);
  }
}

// Every node on the side is a node of one of its faces.
void requireSideNodesOnFaces(const std::vector<SideFace>& faces, const Nodes& nodes,
                             const Side& side, const MeshFileNames& files) {
  const MatrixXd& X = nodes.X;
  std::vector<char> onFace(X.rows(), 0);
  for (const SideFace& face : faces) {
    onFace[face.lower] = onFace[face.upper] = 1;
    if (face.middle >= 0) onFace[face.middle] = 1;
  }
  for (int i = 0; i < X.rows(); ++i) {
    if (onSide(nodes, i, side) && !onFace[i]) {
      throw RunError(nodeLine(files, i) + place(X, i) + " lies on the side " + side.name +
                     " but on no element edge along it");
    }
  }
}

std::vector<SideFace> sideFaces(const EdgeScan& scan, const Elements& elements, const Nodes& nodes,
                                const Side& side, const MeshFileNames& files) {
  std::vector<SideFace> faces = facesOnSide(scan.boundary, elements, nodes, side);
  requireCovered(faces, nodes, side, files);
  requireSideNodesOnFaces(faces, nodes, side, files);
  return faces;
}

// The rows of NBC of one side: counter-clockwise around the square, so the side x = 0
// runs from the upper node down and the side x = 1 from the lower node up.
void addFaceRows(const std::vector<SideFace>& faces, const Side& side, MatrixXd& NBC, int& row) {
  const bool downward = side.index == neumannFluxIndexBoundaryX0;
  for (const SideFace& face : faces) {
    const int first = downward ? face.upper : face.lower;
    const int last = downward ? face.lower : face.upper;
    int column = 0;
    NBC(row, column++) = first;
    if (face.middle >= 0) NBC(row, column++) = face.middle;
    NBC(row, column++) = last;
    NBC(row++, column) = side.index;
  }
}

}  // namespace

void findUnitSquareBoundary(Mesh& mesh, const GaussQuadrature& gaussElem,
                            const MeshFileNames& files) {
  const ElementKind* element = findElement(gaussElem.elementType, gaussElem.elementDegree);
  if (element == nullptr) {
    throw RunError("no mesh boundary for element type " + std::to_string(gaussElem.elementType) +
                   ", degree " + std::to_string(gaussElem.elementDegree));
  }
  requireNondegenerateElements(mesh, gaussElem, files.elements);
  const Elements elements(mesh, *element);
  const std::vector<double> tolerance = sideTolerances(elements, mesh.X);
  requireNodesInSquare(mesh.X, tolerance, files);
  const EdgeScan scan = scanEdges(elements, mesh.X, files);
  const Nodes nodes{mesh.X, tolerance};
  const std::vector<SideFace> facesX0 = sideFaces(scan, elements, nodes, sideX0, files);
  const std::vector<SideFace> facesX1 = sideFaces(scan, elements, nodes, sideX1, files);

  mesh.nOfNeumannFaces = static_cast<int>(facesX0.size() + facesX1.size());
  mesh.NBC.resize(mesh.nOfNeumannFaces, element->nOfFaceNodes + 1);
  int row = 0;
  addFaceRows(facesX0, sideX0, mesh.NBC, row);
  addFaceRows(facesX1, sideX1, mesh.NBC, row);
  mesh.DBC.resize(1, 2);
  mesh.DBC << facesX0.front().lower, 0.0;
  mesh.nOfDirchletNodes = static_cast<int>(mesh.DBC.rows());
  mesh.meshSize = std::sqrt(scan.shortestSquared);
}

DomainBoundary findDomainBoundary(const Mesh& mesh, const GaussQuadrature& gaussElem,
                                  const MeshFileNames& files) {
  const ElementKind* element = findElement(gaussElem.elementType, gaussElem.elementDegree);
  if (element == nullptr) {
    throw RunError("no mesh boundary for element type " + std::to_string(gaussElem.elementType) +
                   ", degree " + std::to_string(gaussElem.elementDegree));
  }
  requireNondegenerateElements(mesh, gaussElem, files.elements);
  const Elements elements(mesh, *element);
  const EdgeScan scan = scanEdges(elements, mesh.X, files);
  DomainBoundary boundary;
  boundary.shortestEdge = std::sqrt(scan.shortestSquared);
  boundary.faces.reserve(scan.boundary.size());
  for (int id : scan.boundary) {
    boundary.faces.push_back(
        {elements.element(id), elements.start(id), elements.middle(id), elements.end(id)});
  }
  return boundary;
}
