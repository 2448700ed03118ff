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
#include "mesh/jacobianbound.h"
#include "mesh/meshconformity.h"

// The boundary comes from the elements, not from the node numbering: an element edge
// that belongs to one element only is a boundary edge, and the boundary edges whose
// nodes all lie on x = 0 or x = 1 are the faces of that side. Edges are matched through
// their lower corner node, so the whole search is linear in the mesh.

namespace {

using Eigen::MatrixXd;
using Eigen::Vector2d;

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

// The elements: their corners through the grouped edges (MeshEdges), their other nodes
// from the connectivity. Edge `id` is edge id % corners of element id / corners, the edge
// from corner id % corners to the next; for quadratic elements, node corners + k is the
// mid-side node of edge k.
class Elements {
 public:
  Elements(const Mesh& mesh, const MeshEdges& edges, const ElementKind& element)
      : corners(element.nOfCorners),
        perElement(element.nOfNodes),
        count_(mesh.nOfElements),
        T_(mesh.T),
        edges_(edges) {}

  int count() const { return count_; }
  int element(int id) const { return id / corners; }
  int node(int iElem, int k) const { return static_cast<int>(T_(iElem, k)); }
  /// Corner k, for k from 0 to corners: corner `corners` is corner 0.
  int corner(int iElem, int k) const { return edges_.corner(iElem, k); }
  int start(int id) const { return corner(id / corners, id % corners); }
  int end(int id) const { return corner(id / corners, id % corners + 1); }
  int middle(int id) const { return middle({id / corners, id % corners}); }
  int middle(const ElementEdge& edge) const {
    return perElement > corners ? node(edge.element, corners + edge.local) : -1;
  }
  const MeshEdges& edges() const { return edges_; }

  const int corners;
  const int perElement;

 private:
  int count_;
  const MatrixXd& T_;
  const MeshEdges& edges_;
};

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

std::string edgeName(const Elements& elements, const ElementEdge& edge) {
  return "the edge from " + nodeName(elements.corner(edge.element, edge.local)) + " to " +
         nodeName(elements.corner(edge.element, edge.local + 1));
}

[[noreturn]] void refuseRepeated(int first, int second, const MeshFileNames& files) {
  const int earlier = std::min(first, second), later = std::max(first, second);
  throw RunError(elementLine(files, later) + elementName(later) + " repeats " +
                 elementName(earlier) + ": both have the same corner nodes");
}

// Whether every corner of the element of `edge` is one of `other`'s, which has the end
// nodes of the edge among its corners: sameCorners without the two ends.
bool sameCornersBesides(const Elements& elements, const ElementEdge& edge, int other) {
  const int n = elements.corners;
  for (int k = edge.local + 2; k < edge.local + n; ++k) {
    const int node = elements.corner(edge.element, k < n ? k : k - n);
    bool found = false;
    for (int j = 0; j < elements.corners; ++j) found = found || node == elements.corner(other, j);
    if (!found) return false;
  }
  return true;
}

// Two elements that share an edge: different elements with the same mid-side node.
void requireConforming(const Elements& elements, const ElementEdge& edge,
                       const ElementEdge& otherEdge, const MeshFileNames& files) {
  const int e = edge.element, other = otherEdge.element;
  if (sameCornersBesides(elements, edge, other)) refuseRepeated(e, other, files);
  if (elements.middle(edge) != elements.middle(otherEdge)) {
    throw RunError(elementLine(files, other) + elementName(e) + " and " + elementName(other) +
                   " share " + edgeName(elements, edge) + " but not its mid-side node (" +
                   nodeName(elements.middle(edge)) + " and " +
                   nodeName(elements.middle(otherEdge)) + ")");
  }
}

[[noreturn]] void refuseSharedByMore(const Elements& elements, const ElementEdge (&edges)[3],
                                     const MeshFileNames& files) {
  int e[3];
  for (int k = 0; k < 3; ++k) e[k] = edges[k].element;
  for (int k = 0; k < 3; ++k) {
    if (sameCorners(elements, e[k], e[(k + 1) % 3])) {
      refuseRepeated(e[k], e[(k + 1) % 3], files);
    }
  }
  throw RunError(elementLine(files, e[2]) + edgeName(elements, edges[0]) +
                 " belongs to more than two elements: " + elementName(e[0]) + ", " +
                 elementName(e[1]) + " and " + elementName(e[2]));
}

// What one pass over the elements finds: whether every element is plainly nondegenerate
// (below), and the squared length of the shortest corner-to-corner edge of the elements
// of each node (infinity for a node of no element) and of all elements.
struct ElementSurvey {
  bool plainlyNondegenerate = true;
  std::vector<double> shortestSquaredAt;
  double shortestSquared = std::numeric_limits<double>::infinity();
};

// The corner places of an element of N corners and its edges, edge k from corner k to
// corner k + 1.
template <int N>
struct CornerPlaces {
  CornerPlaces(const MatrixXd& X, const Elements& elements, int iElem) {
    for (int k = 0; k < N; ++k) {
      const int node = elements.corner(iElem, k);
      x[k] = X(node, 0);
      y[k] = X(node, 1);
    }
    for (int k = 0; k < N; ++k) {
      dx[k] = x[next(k)] - x[k];
      dy[k] = y[next(k)] - y[k];
    }
  }
  static int next(int k) { return k + 1 < N ? k + 1 : 0; }
  double shortestSquared() const {
    double shortest = dx[0] * dx[0] + dy[0] * dy[0];
    for (int k = 1; k < N; ++k) shortest = std::min(shortest, dx[k] * dx[k] + dy[k] * dy[k]);
    return shortest;
  }

  double x[N], y[N], dx[N], dy[N];
};

// The full check of degenerate elements (elementcheck) evaluates det J through the shape
// functions at every Gauss point and node: it takes longer than reading the mesh. An
// element with straight sides (a linear one, or a quadratic one whose mid-side nodes lie
// at the middles of its edges as JacobianBound takes them) has an affine or bilinear map,
// whose det J is affine in the reference coordinates: its values at the corners, the
// cross products of the corner edges there, bound it over the element. An element is
// plainly nondegenerate when these have one sign and lie farther from zero than a
// thousand times what the rounding of the full check and the offsets of the mid-side
// nodes could change det J by.
class DegeneracyScreen {
 public:
  DegeneracyScreen(const Mesh& mesh, const Elements& elements, const GaussQuadrature& gaussElem)
      : mesh_(mesh), elements_(elements), bound_(gaussElem) {}

  template <int N>
  bool plain(int iElem, const CornerPlaces<N>& p) const {
    double along = 0.0, extent = 0.0;
    for (int k = 0; k < N; ++k) {
      along = std::max({along, std::abs(p.dx[k]), std::abs(p.dy[k])});
      extent = std::max({extent, std::abs(p.x[k]), std::abs(p.y[k])});
    }
    const double offset = middleOffset(iElem, p);
    if (!(extent < 1e100) || (offset > 0.0 && !bound_.straightSided(mesh_, iElem))) return false;
    const double margin = 1e-10 * along * (along + extent) + 1e3 * offset * (along + 2 * offset);
    bool positive = true, negative = true;
    for (int k = 0; k < N; ++k) {
      const int back = k > 0 ? k - 1 : N - 1;
      const double det = p.dy[k] * p.dx[back] - p.dx[k] * p.dy[back];
      positive = positive && det > margin;
      negative = negative && det < -margin;
    }
    return positive || negative;
  }

 private:
  // How far the mid-side nodes lie from the middles of their edges, along x or y.
  template <int N>
  double middleOffset(int iElem, const CornerPlaces<N>& p) const {
    double offset = 0.0;
    for (int k = 0; k < N && elements_.perElement > N; ++k) {
      const int m = elements_.node(iElem, N + k);
      const int j = CornerPlaces<N>::next(k);
      offset = std::max({offset, std::abs(mesh_.X(m, 0) - 0.5 * (p.x[k] + p.x[j])),
                         std::abs(mesh_.X(m, 1) - 0.5 * (p.y[k] + p.y[j]))});
    }
    return offset;
  }

  const Mesh& mesh_;
  const Elements& elements_;
  JacobianBound bound_;
};

template <int N>
ElementSurvey surveyElements(const Mesh& mesh, const Elements& elements,
                             const GaussQuadrature& gaussElem) {
  const DegeneracyScreen screen(mesh, elements, gaussElem);
  ElementSurvey survey;
  survey.shortestSquaredAt.assign(mesh.X.rows(), std::numeric_limits<double>::infinity());
  for (int iElem = 0; iElem < elements.count(); ++iElem) {
    const CornerPlaces<N> p(mesh.X, elements, iElem);
    const double shortest = p.shortestSquared();
    survey.shortestSquared = std::min(survey.shortestSquared, shortest);
    for (int k = 0; k < elements.perElement; ++k) {
      double& atNode = survey.shortestSquaredAt[elements.node(iElem, k)];
      atNode = std::min(atNode, shortest);
    }
    if (survey.plainlyNondegenerate) survey.plainlyNondegenerate = screen.plain(iElem, p);
  }
  return survey;
}

// Refuses a degenerate element as the full check does, which runs unless every element
// is plainly nondegenerate.
ElementSurvey requireNondegenerate(const Mesh& mesh, const Elements& elements,
                                   const GaussQuadrature& gaussElem, const MeshFileNames& files) {
  ElementSurvey survey = elements.corners == 3 ? surveyElements<3>(mesh, elements, gaussElem)
                                               : surveyElements<4>(mesh, elements, gaussElem);
  if (!survey.plainlyNondegenerate) requireNondegenerateElements(mesh, gaussElem, files.elements);
  return survey;
}

// Per node, the distance to a side below which it lies on it, and the distance outside
// the square below which it counts as in it: min(1e-6, h/100), h the shortest
// corner-to-corner edge of the elements that have the node (1e-6 for a node of no
// element). Positive once the elements are known not to be degenerate.
std::vector<double> sideTolerances(const ElementSurvey& survey) {
  std::vector<double> tolerance(survey.shortestSquaredAt.size());
  for (std::size_t i = 0; i < tolerance.size(); ++i) {
    tolerance[i] = std::min(sideToleranceLimit,
                            sideToleranceFraction * std::sqrt(survey.shortestSquaredAt[i]));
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

// Matches the edges of one lower corner node at a time: within the group of node a, the
// first entry of each higher node b is seen[b].first (valid while seen[b].from == a) and
// the second seen[b].second; a third is refused. The edges shared by two elements and
// those of one element only are handed on to the conformity check when there is one.
class EdgeMatcher {
 public:
  EdgeMatcher(const Elements& elements, const MeshFileNames& files, ConformityWalk* conformity)
      : elements_(elements),
        groups_(elements.edges()),
        files_(files),
        conformity_(conformity),
        seen_(groups_.start.size() - 1) {}

  /// Matches the edges of node a; then alone(s) tells an edge of one element only.
  void match(int a) {
    for (int s = groups_.start[a]; s < groups_.start[a + 1]; ++s) {
      Seen& b = seen_[groups_.entries[s].higher];
      if (b.from != a) {
        b = {a, s, -1};
      } else if (b.second < 0) {
        b.second = s;
        requireConforming(elements_, edge(b.first), edge(s), files_);
        if (conformity_) conformity_->shared(a, groups_.entries[b.first], groups_.entries[s]);
      } else {
        refuseSharedByMore(elements_, {edge(b.first), edge(b.second), edge(s)}, files_);
      }
    }
  }

  bool alone(int s) const {
    const Seen& b = seen_[groups_.entries[s].higher];
    return b.first == s && b.second < 0;
  }
  ElementEdge edge(int s) const { return groups_.entries[s].edge(); }

 private:
  struct Seen {
    int from = -1;
    int first = -1;
    int second = -1;
  };
  const Elements& elements_;
  const MeshEdges& groups_;
  const MeshFileNames& files_;
  ConformityWalk* conformity_;
  std::vector<Seen> seen_;
};

// The boundary edges, matching the edges group after group, and the conformity check's
// walk along with it when `conformity` is given.
EdgeScan scanEdges(const Elements& elements, const ElementSurvey& survey,
                   const MeshFileNames& files, ConformityWalk* conformity = nullptr) {
  const MeshEdges& groups = elements.edges();
  EdgeMatcher matcher(elements, files, conformity);
  EdgeScan scan;
  for (int a = 0; a + 1 < static_cast<int>(groups.start.size()); ++a) {
    matcher.match(a);
    for (int s = groups.start[a]; s < groups.start[a + 1]; ++s) {
      if (!matcher.alone(s)) continue;
      const ElementEdge edge = matcher.edge(s);
      scan.boundary.push_back(edge.element * elements.corners + edge.local);
      if (conformity) conformity->alone(a, groups.entries[s]);
    }
  }
  scan.shortestSquared = survey.shortestSquared;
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

namespace {

const ElementKind& elementOf(const GaussQuadrature& gaussElem) {
  const ElementKind* element = findElement(gaussElem.elementType, gaussElem.elementDegree);
  if (element == nullptr) {
    throw RunError("no mesh boundary for element type " + std::to_string(gaussElem.elementType) +
                   ", degree " + std::to_string(gaussElem.elementDegree));
  }
  return *element;
}

// findUnitSquareBoundary on the grouped edges of the mesh, walking them for the
// conformity check too when `conformity` is given.
void findBoundaryOfSquare(Mesh& mesh, const GaussQuadrature& gaussElem, const ElementKind& element,
                          const MeshEdges& edges, const MeshFileNames& files,
                          ConformityWalk* conformity = nullptr) {
  const Elements elements(mesh, edges, element);
  const ElementSurvey survey = requireNondegenerate(mesh, elements, gaussElem, files);
  const std::vector<double> tolerance = sideTolerances(survey);
  requireNodesInSquare(mesh.X, tolerance, files);
  const EdgeScan scan = scanEdges(elements, survey, files, conformity);
  const Nodes nodes{mesh.X, tolerance};
  const std::vector<SideFace> facesX0 = sideFaces(scan, elements, nodes, sideX0, files);
  const std::vector<SideFace> facesX1 = sideFaces(scan, elements, nodes, sideX1, files);

  mesh.nOfNeumannFaces = static_cast<int>(facesX0.size() + facesX1.size());
  mesh.NBC.resize(mesh.nOfNeumannFaces, element.nOfFaceNodes + 1);
  int row = 0;
  addFaceRows(facesX0, sideX0, mesh.NBC, row);
  addFaceRows(facesX1, sideX1, mesh.NBC, row);
  mesh.DBC.resize(1, 2);
  mesh.DBC << facesX0.front().lower, 0.0;
  mesh.nOfDirchletNodes = static_cast<int>(mesh.DBC.rows());
  mesh.meshSize = std::sqrt(scan.shortestSquared);
}

}  // namespace

void findUnitSquareBoundary(Mesh& mesh, const GaussQuadrature& gaussElem,
                            const MeshFileNames& files) {
  const ElementKind& element = elementOf(gaussElem);
  findBoundaryOfSquare(mesh, gaussElem, element, groupEdges(mesh, element.nOfCorners), files);
}

void checkUnitSquareMesh(Mesh& mesh, const GaussQuadrature& gaussElem, const MeshFileNames& files) {
  const ElementKind& element = elementOf(gaussElem);
  const MeshEdges edges = groupEdges(mesh, element.nOfCorners);
  ConformityWalk conformity(mesh, edges, files);
  findBoundaryOfSquare(mesh, gaussElem, element, edges, files, &conformity);
  conformity.requireConforming();
}

DomainBoundary findDomainBoundary(const Mesh& mesh, const GaussQuadrature& gaussElem,
                                  const MeshFileNames& files) {
  const ElementKind* element = findElement(gaussElem.elementType, gaussElem.elementDegree);
  if (element == nullptr) {
    throw RunError("no mesh boundary for element type " + std::to_string(gaussElem.elementType) +
                   ", degree " + std::to_string(gaussElem.elementDegree));
  }
  const MeshEdges edges = groupEdges(mesh, element->nOfCorners);
  const Elements elements(mesh, edges, *element);
  const ElementSurvey survey = requireNondegenerate(mesh, elements, gaussElem, files);
  const EdgeScan scan = scanEdges(elements, survey, files);
  DomainBoundary boundary;
  boundary.shortestEdge = std::sqrt(scan.shortestSquared);
  boundary.faces.reserve(scan.boundary.size());
  for (int id : scan.boundary) {
    boundary.faces.push_back(
        {elements.element(id), elements.start(id), elements.middle(id), elements.end(id)});
  }
  return boundary;
}
