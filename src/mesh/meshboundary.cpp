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
#include "mesh/meshconformity.h"
#include "mesh/meshsurvey.h"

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

// The elements: their corners and other nodes from the connectivity. Edge `id` is edge
// id % corners of element id / corners, the edge from corner id % corners to the next;
// for quadratic elements, node corners + k is the mid-side node of edge k.
class Elements {
 public:
  Elements(const Mesh& mesh, const ElementKind& element)
      : corners(element.nOfCorners), perElement(element.nOfNodes), T_(mesh.T) {}

  int element(int id) const { return id / corners; }
  int node(int iElem, int k) const { return static_cast<int>(T_(iElem, k)); }
  /// Corner k, for k from 0 to corners: corner `corners` is corner 0.
  int corner(int iElem, int k) const { return node(iElem, k < corners ? k : 0); }
  int start(int id) const { return corner(id / corners, id % corners); }
  int end(int id) const { return corner(id / corners, id % corners + 1); }
  int middle(int id) const { return middle({id / corners, id % corners}); }
  int middle(const ElementEdge& edge) const {
    return perElement > corners ? node(edge.element, corners + edge.local) : -1;
  }

  const int corners;
  const int perElement;

 private:
  const MatrixXd& T_;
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

// Refuses the first shared edge that the survey found refused, as a walk through the
// edges by their lower corner node would have met it.
void requireSharedEdgesConform(const Elements& elements, const SharedEdgeFault& fault,
                               const MeshFileNames& files) {
  if (fault.count == 2) requireConforming(elements, fault.edges[0], fault.edges[1], files);
  if (fault.count == 3) refuseSharedByMore(elements, fault.edges, files);
}

// Refuses a degenerate element as the full check does, which runs unless the survey
// found every element plainly nondegenerate.
void requireNondegenerate(const Mesh& mesh, const MeshSurvey& survey,
                          const GaussQuadrature& gaussElem, const MeshFileNames& files) {
  if (!survey.plainlyNondegenerate) requireNondegenerateElements(mesh, gaussElem, files.elements);
}

// The squared length of the shortest corner-to-corner edge of the elements of each node,
// infinity for a node of no element.
std::vector<double> shortestSquaredAtNodes(const Mesh& mesh, const Elements& elements) {
  std::vector<double> shortestAt(mesh.X.rows(), std::numeric_limits<double>::infinity());
  for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    double shortest = std::numeric_limits<double>::infinity();
    for (int k = 0; k < elements.corners; ++k) {
      const int a = elements.corner(iElem, k), b = elements.corner(iElem, k + 1);
      const double dx = mesh.X(b, 0) - mesh.X(a, 0), dy = mesh.X(b, 1) - mesh.X(a, 1);
      shortest = k == 0 ? dx * dx + dy * dy : std::min(shortest, dx * dx + dy * dy);
    }
    for (int k = 0; k < elements.perElement; ++k) {
      double& atNode = shortestAt[elements.node(iElem, k)];
      atNode = std::min(atNode, shortest);
    }
  }
  return shortestAt;
}

// Per node, the distance to a side below which it lies on it, and the distance outside
// the square below which it counts as in it: min(1e-6, h/100), h the shortest
// corner-to-corner edge of the elements that have the node (1e-6 for a node of no
// element). 1e-6 for every node when the shortest edge of all is 1e-4 or longer, as on
// every structured level. Positive once the elements are known not to be degenerate.
class SideTolerance {
 public:
  SideTolerance(const Mesh& mesh, const Elements& elements, double shortestSquared) {
    if (sideToleranceFraction * std::sqrt(shortestSquared) >= sideToleranceLimit) return;
    perNode_ = shortestSquaredAtNodes(mesh, elements);
    for (double& tolerance : perNode_) {
      tolerance = std::min(sideToleranceLimit, sideToleranceFraction * std::sqrt(tolerance));
    }
  }
  double at(int node) const { return perNode_.empty() ? sideToleranceLimit : perNode_[node]; }

 private:
  std::vector<double> perNode_;
};

void requireNodesInSquare(const MatrixXd& X, const SideTolerance& tolerance,
                          const MeshFileNames& files) {
  for (int i = 0; i < X.rows(); ++i) {
    const double low = -tolerance.at(i), high = 1.0 + tolerance.at(i);
    const double x = X(i, 0), y = X(i, 1);
    if (!(x > low && x < high && y > low && y < high)) {
      throw RunError(nodeLine(files, i) + place(X, i) +
                     " lies outside the unit square [0, 1] x [0, 1] by min(1e-6, h/100) or "
                     "more, h the shortest edge of its elements");
    }
  }
}

// The edges that belong to one element only, as ids (Elements), first ones first.
std::vector<int> boundaryIds(const MeshSurvey& survey, const Elements& elements) {
  std::vector<int> ids;
  ids.reserve(survey.alone.size());
  for (const ElementEdge& edge : survey.alone)
    ids.push_back(edge.element * elements.corners + edge.local);
  return ids;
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
  const SideTolerance& tolerance;
};

bool onSide(const Nodes& nodes, int node, const Side& side) {
  return std::abs(nodes.X(node, 0) - side.x) < nodes.tolerance.at(node);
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
  if (!(X(bottom, 1) < nodes.tolerance.at(bottom))) {
    refuseGap(side, "y = 0", height(X, bottom), files);
  }
  for (std::size_t k = 1; k < faces.size(); ++k)
    requireJoined(faces[k - 1], faces[k], X, side, files);
  if (!(1.0 - X(top, 1) < nodes.tolerance.at(top))) {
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

std::vector<SideFace> sideFaces(const std::vector<int>& boundary, const Elements& elements,
                                const Nodes& nodes, const Side& side, const MeshFileNames& files) {
  std::vector<SideFace> faces = facesOnSide(boundary, elements, nodes, side);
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

// findUnitSquareBoundary on the survey of the mesh.
void findBoundaryOfSquare(Mesh& mesh, const GaussQuadrature& gaussElem, const ElementKind& element,
                          const MeshSurvey& survey, const MeshFileNames& files) {
  const Elements elements(mesh, element);
  requireNondegenerate(mesh, survey, gaussElem, files);
  const SideTolerance tolerance(mesh, elements, survey.shortestSquared);
  requireNodesInSquare(mesh.X, tolerance, files);
  requireSharedEdgesConform(elements, survey.fault, files);
  const std::vector<int> boundary = boundaryIds(survey, elements);
  const Nodes nodes{mesh.X, tolerance};
  const std::vector<SideFace> facesX0 = sideFaces(boundary, elements, nodes, sideX0, files);
  const std::vector<SideFace> facesX1 = sideFaces(boundary, elements, nodes, sideX1, files);

  mesh.nOfNeumannFaces = static_cast<int>(facesX0.size() + facesX1.size());
  mesh.NBC.resize(mesh.nOfNeumannFaces, element.nOfFaceNodes + 1);
  int row = 0;
  addFaceRows(facesX0, sideX0, mesh.NBC, row);
  addFaceRows(facesX1, sideX1, mesh.NBC, row);
  mesh.DBC.resize(1, 2);
  mesh.DBC << facesX0.front().lower, 0.0;
  mesh.nOfDirchletNodes = static_cast<int>(mesh.DBC.rows());
  mesh.meshSize = std::sqrt(survey.shortestSquared);
}

// findDomainBoundary on the survey of the mesh.
DomainBoundary boundaryOfDomain(const Mesh& mesh, const GaussQuadrature& gaussElem,
                                const ElementKind& element, const MeshSurvey& survey,
                                const MeshFileNames& files) {
  const Elements elements(mesh, element);
  requireNondegenerate(mesh, survey, gaussElem, files);
  requireSharedEdgesConform(elements, survey.fault, files);
  DomainBoundary boundary;
  boundary.shortestEdge = std::sqrt(survey.shortestSquared);
  boundary.faces.reserve(survey.alone.size());
  for (int id : boundaryIds(survey, elements)) {
    boundary.faces.push_back(
        {elements.element(id), elements.start(id), elements.middle(id), elements.end(id)});
  }
  return boundary;
}

}  // namespace

void findUnitSquareBoundary(Mesh& mesh, const GaussQuadrature& gaussElem,
                            const MeshFileNames& files) {
  const ElementKind& element = elementOf(gaussElem);
  findBoundaryOfSquare(mesh, gaussElem, element, surveyMesh(mesh, element.nOfCorners), files);
}

void checkUnitSquareMesh(Mesh& mesh, const GaussQuadrature& gaussElem, const MeshFileNames& files) {
  const ElementKind& element = elementOf(gaussElem);
  const MeshSurvey survey = surveyMesh(mesh, element.nOfCorners);
  findBoundaryOfSquare(mesh, gaussElem, element, survey, files);
  requireConforming(mesh, element.nOfCorners, survey, files);
}

DomainBoundary findDomainBoundary(const Mesh& mesh, const GaussQuadrature& gaussElem,
                                  const MeshFileNames& files) {
  const ElementKind& element = elementOf(gaussElem);
  return boundaryOfDomain(mesh, gaussElem, element, surveyMesh(mesh, element.nOfCorners), files);
}

DomainBoundary checkDomainMesh(const Mesh& mesh, const GaussQuadrature& gaussElem,
                               const MeshFileNames& files) {
  const ElementKind& element = elementOf(gaussElem);
  const MeshSurvey survey = surveyMesh(mesh, element.nOfCorners);
  DomainBoundary boundary = boundaryOfDomain(mesh, gaussElem, element, survey, files);
  requireConforming(mesh, element.nOfCorners, survey, files);
  return boundary;
}
