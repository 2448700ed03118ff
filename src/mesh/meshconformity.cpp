#include "mesh/meshconformity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "common/runerror.h"

namespace {

using Eigen::MatrixXd;
using Eigen::Vector2d;

// Relative to an edge's length: how close to the edge a node must lie to count as lying
// on it, and how far beyond the edge the point is taken whose cover is tested.
constexpr double onEdgeFraction = 1e-6;
constexpr double outsideFraction = 1e-3;

using Edge = ElementEdge;

// The mesh's elements through their corners, with the places the messages name.
class Corners {
 public:
  Corners(const Mesh& mesh, const MeshEdges& edges, const MeshFileNames& files)
      : mesh_(mesh), edges_(edges), files_(files) {}

  int count() const { return edges_.nOfCorners; }
  int elements() const { return mesh_.nOfElements; }
  int nodes() const { return mesh_.nOfNodes; }
  /// Corner k of the element, for k from 0 to count(): corner count() is corner 0.
  int node(int element, int k) const { return edges_.corner(element, k); }
  Vector2d at(int node) const { return {mesh_.X(node, 0), mesh_.X(node, 1)}; }
  Vector2d corner(int element, int k) const { return at(node(element, k)); }
  Vector2d centroid(int element) const {
    Vector2d sum = Vector2d::Zero();
    for (int k = 0; k < count(); ++k) sum += corner(element, k);
    return sum / count();
  }

  std::string place(int node) const {
    std::ostringstream text;
    text.precision(6);
    text << "node " << node + 1 << " at (" << mesh_.X(node, 0) << ", " << mesh_.X(node, 1) << ")";
    return text.str();
  }
  std::string edgeName(int element, int local) const {
    return "the edge from " + place(node(element, local)) + " to " +
           place(node(element, local + 1));
  }
  [[noreturn]] void refuse(int element, const std::string& what) const {
    throw RunError(files_.elements + ":" + std::to_string(element + 2) + ": element " +
                   std::to_string(element + 1) + " " + what);
  }

 private:
  const Mesh& mesh_;
  const MeshEdges& edges_;
  const MeshFileNames& files_;
};

double cross(const Vector2d& u, const Vector2d& v) { return u.x() * v.y() - u.y() * v.x(); }

// Cells along each side of a grid of n points: about one point per cell.
int cellsForEach(std::size_t n) {
  return std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
}

// The same for points along the boundary, which fill a band of cells only: four times
// finer, while that keeps to 2048 cells a side.
int cellsAlongTheBoundary(std::size_t n) {
  return std::max(cellsForEach(n), std::min(4 * cellsForEach(n), 2048));
}

// A uniform grid over a few points (the places near the one-element edges, where
// the checks look), of `cells` cells along each side, each cell's points stored one after
// the other: the points of cell c are items[start[c]] .. items[start[c + 1] - 1].
class PointGrid {
 public:
  PointGrid(const std::vector<Vector2d>& points, int cells) : cells_(cells) {
    lower_ = upper_ = points.empty() ? Vector2d::Zero() : points.front();
    for (const Vector2d& p : points) {
      lower_ = lower_.cwiseMin(p);
      upper_ = upper_.cwiseMax(p);
    }
    const Vector2d extent = (upper_ - lower_).cwiseMax(1e-300);
    scale_ = Vector2d(cells_ / extent.x(), cells_ / extent.y());
    start_.assign(static_cast<std::size_t>(cells_) * cells_ + 1, 0);
    for (const Vector2d& p : points) ++start_[cellOf(p) + 1];
    for (std::size_t c = 0; c + 1 < start_.size(); ++c) start_[c + 1] += start_[c];
    items_.resize(points.size());
    std::vector<int> next(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < points.size(); ++i) items_[next[cellOf(points[i])]++] = int(i);
  }

  int cells() const { return cells_; }
  bool emptyCell(int cell) const { return start_[cell] == start_[cell + 1]; }

  /// The column (axis 0) or row (axis 1) of the cells at `value`: -1 below the points,
  /// cells() above them.
  int band(double value, int axis) const {
    if (value < lower_(axis)) return -1;
    if (value > upper_(axis)) return cells_;
    return column(value, axis);
  }

  /// Calls visit(i) for every point i in the cells of columns i0 .. i1 and rows
  /// j0 .. j1, bands as band() gives them: a box beside the points meets no cell.
  template <class Visit>
  void forPointsIn(int i0, int i1, int j0, int j1, Visit visit) const {
    if (i1 < 0 || j1 < 0 || i0 >= cells_ || j0 >= cells_) return;
    i0 = std::max(i0, 0);
    j0 = std::max(j0, 0);
    i1 = std::min(i1, cells_ - 1);
    j1 = std::min(j1, cells_ - 1);
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        const std::size_t cell = static_cast<std::size_t>(j) * cells_ + i;
        for (int k = start_[cell]; k < start_[cell + 1]; ++k) visit(items_[k]);
      }
    }
  }

  /// Calls visit(i) for every point i in the cells that meet the box [low, high].
  template <class Visit>
  void forPointsNear(const Vector2d& low, const Vector2d& high, Visit visit) const {
    forPointsIn(band(low.x(), 0), band(high.x(), 0), band(low.y(), 1), band(high.y(), 1), visit);
  }

 private:
  int column(double value, int axis) const {
    const double scaled = (value - lower_(axis)) * scale_(axis);
    if (!(scaled > 0.0)) return 0;
    if (scaled >= cells_ - 1) return cells_ - 1;
    return static_cast<int>(scaled);
  }
  std::size_t cellOf(const Vector2d& p) const {
    return static_cast<std::size_t>(column(p.y(), 1)) * cells_ + column(p.x(), 0);
  }

  int cells_;
  Vector2d lower_, upper_, scale_;
  std::vector<int> start_;
  std::vector<int> items_;
};

// The corner places of one element, read once for the tests of several points.
class Polygon {
 public:
  void read(const Corners& corners, int element) {
    n_ = corners.count();
    for (int k = 0; k < n_; ++k) at_[k] = corners.corner(element, k);
  }
  int count() const { return n_; }
  /// Corner k, for k from 0 to count(): corner count() is corner 0.
  const Vector2d& corner(int k) const { return at_[k < n_ ? k : k - n_]; }

 private:
  int n_ = 0;
  std::array<Vector2d, 4> at_;  // triangles and quadrilaterals
};

// Whether point p lies inside the polygon, of either orientation.
bool covers(const Polygon& polygon, const Vector2d& p) {
  bool positive = false, negative = false;
  for (int k = 0; k < polygon.count(); ++k) {
    const Vector2d& a = polygon.corner(k);
    const Vector2d& b = polygon.corner(k + 1);
    const double side = cross(b - a, p - a);
    positive = positive || side > 0.0;
    negative = negative || side < 0.0;
  }
  return positive != negative;
}

// A node lying inside a one-element edge. The elements on the other side of a hanging
// node have one-element edges ending at it, so the end nodes of the one-element edges
// are the only candidates.
void requireNoHangingNodes(const Corners& corners, const std::vector<Edge>& alone) {
  std::vector<char> candidate(static_cast<std::size_t>(corners.nodes()), 0);
  std::vector<int> nodes;
  std::vector<Vector2d> places;
  for (const Edge& edge : alone) {
    for (const int node :
         {corners.node(edge.element, edge.local), corners.node(edge.element, edge.local + 1)}) {
      if (candidate[node]) continue;
      candidate[node] = 1;
      nodes.push_back(node);
      places.push_back(corners.at(node));
    }
  }
  const PointGrid grid(places, cellsForEach(places.size()));
  for (const Edge& edge : alone) {
    const int a = corners.node(edge.element, edge.local);
    const int b = corners.node(edge.element, edge.local + 1);
    const Vector2d pa = corners.at(a), pb = corners.at(b);
    const double length = (pb - pa).norm(), tolerance = onEdgeFraction * length;
    const Vector2d margin = Vector2d::Constant(tolerance);
    grid.forPointsNear(pa.cwiseMin(pb) - margin, pa.cwiseMax(pb) + margin, [&](int i) {
      const int node = nodes[i];
      if (node == a || node == b) return;
      const Vector2d p = places[i];
      const double along = (p - pa).dot(pb - pa) / length;
      const double across = std::abs(cross(pb - pa, p - pa)) / length;
      if (along > tolerance && length - along > tolerance && across <= tolerance) {
        corners.refuse(edge.element, "has " + corners.place(node) + " inside " +
                                         corners.edgeName(edge.element, edge.local) +
                                         ", which belongs to no other element: a hanging node "
                                         "(the mesh is not conforming)");
      }
    });
  }
}

// Whether the polygon has an edge with the same end points, in place, as the edge a-b:
// the two sides of a crack.
bool sharesTheCut(const Polygon& polygon, const Vector2d& pa, const Vector2d& pb,
                  double tolerance) {
  for (int k = 0; k < polygon.count(); ++k) {
    const Vector2d& p = polygon.corner(k);
    const Vector2d& q = polygon.corner(k + 1);
    if (((p - pa).norm() <= tolerance && (q - pb).norm() <= tolerance) ||
        ((p - pb).norm() <= tolerance && (q - pa).norm() <= tolerance)) {
      return true;
    }
  }
  return false;
}

// A point just outside one-element edge `edge`, across it from its element.
Vector2d outsidePoint(const Corners& corners, const Edge& edge) {
  const Vector2d pa = corners.corner(edge.element, edge.local);
  const Vector2d pb = corners.corner(edge.element, edge.local + 1);
  const Vector2d middle = 0.5 * (pa + pb), tangent = pb - pa;
  Vector2d normal(tangent.y(), -tangent.x());
  if (normal.dot(corners.centroid(edge.element) - middle) > 0.0) normal = -normal;
  return middle + outsideFraction * normal;
}

// Whether an element lies within the cells of the grid around the cell of its first corner,
// none of which holds a point: most elements, those far from the one-element edges. The
// cell of each node is held as its column and row (PointGrid::band), and per cell whether
// no point lies in it or in a cell next to it.
class FarFromPoints {
 public:
  FarFromPoints(const Corners& corners, const PointGrid& grid)
      : corners_(corners),
        cells_(grid.cells()),
        places_(2 * static_cast<std::size_t>(corners.nodes())),
        clear_(static_cast<std::size_t>(cells_) * cells_, 1) {
    for (int i = 0; i < corners.nodes(); ++i) {
      const Vector2d p = corners.at(i);
      places_[2 * i] = grid.band(p.x(), 0);
      places_[2 * i + 1] = grid.band(p.y(), 1);
    }
    for (int row = 0; row < cells_; ++row) {
      for (int column = 0; column < cells_; ++column) {
        if (!grid.emptyCell(row * cells_ + column)) clearAround(column, row);
      }
    }
  }

  bool far(int element) const {
    const int first = corners_.node(element, 0);
    const int column = places_[2 * first], row = places_[2 * first + 1];
    if (column < 0 || row < 0 || column >= cells_ || row >= cells_) return false;
    for (int k = 1; k < corners_.count(); ++k) {
      const int node = corners_.node(element, k);
      if (std::abs(places_[2 * node] - column) > 1 || std::abs(places_[2 * node + 1] - row) > 1) {
        return false;
      }
    }
    return clear_[static_cast<std::size_t>(row) * cells_ + column];
  }

 private:
  void clearAround(int column, int row) {
    for (int j = std::max(row - 1, 0); j <= std::min(row + 1, cells_ - 1); ++j) {
      for (int i = std::max(column - 1, 0); i <= std::min(column + 1, cells_ - 1); ++i) {
        clear_[static_cast<std::size_t>(j) * cells_ + i] = 0;
      }
    }
  }

  const Corners& corners_;
  int cells_;
  std::vector<int> places_;
  std::vector<char> clear_;
};

// Nothing but the other side of a crack covers the outer side of a one-element edge.
// One pass over the elements finds those that cover a point just outside such an edge,
// each element looking in the cells its box meets; the first edge (in the order of
// `alone`) so covered is refused, by the first element.
void requireUncoveredOutside(const Corners& corners, const std::vector<Edge>& alone) {
  std::vector<Vector2d> outside;
  outside.reserve(alone.size());
  for (const Edge& edge : alone) outside.push_back(outsidePoint(corners, edge));
  const PointGrid grid(outside, cellsAlongTheBoundary(outside.size()));
  const FarFromPoints farFromPoints(corners, grid);
  std::size_t firstEdge = alone.size();
  int coveredBy = -1;
  Polygon polygon;
  for (int e = 0; e < corners.elements(); ++e) {
    if (farFromPoints.far(e)) continue;
    Vector2d low = corners.corner(e, 0), high = low;
    for (int k = 1; k < corners.count(); ++k) {
      low = low.cwiseMin(corners.corner(e, k));
      high = high.cwiseMax(corners.corner(e, k));
    }
    bool read = false;
    grid.forPointsNear(low, high, [&](int i) {
      const Edge& edge = alone[i];
      if (std::size_t(i) >= firstEdge || e == edge.element) return;
      if (!read) polygon.read(corners, e);
      read = true;
      if (!covers(polygon, outside[i])) return;
      const Vector2d pa = corners.corner(edge.element, edge.local);
      const Vector2d pb = corners.corner(edge.element, edge.local + 1);
      if (sharesTheCut(polygon, pa, pb, onEdgeFraction * (pb - pa).norm())) return;
      firstEdge = std::size_t(i);
      coveredBy = e;
    });
  }
  if (coveredBy < 0) return;
  const Edge& edge = alone[firstEdge];
  corners.refuse(edge.element, "overlaps element " + std::to_string(coveredBy + 1) + ": " +
                                   corners.edgeName(edge.element, edge.local) +
                                   " belongs to no other element, yet element " +
                                   std::to_string(coveredBy + 1) + " lies on its outer side");
}

[[noreturn]] void refuseFold(const Corners& corners, const Edge& first, const Edge& second) {
  corners.refuse(second.element, "folds over element " + std::to_string(first.element + 1) +
                                     ": the two lie on the same side of " +
                                     corners.edgeName(first.element, first.local) +
                                     ", which they share");
}

// Whether the elements of two entries of the same edge lie on the same side of it, seen
// along the first entry's edge from its start.
bool folded(const MeshEdges& edges, const MeshEdges::Entry& first, const MeshEdges::Entry& second) {
  const ElementEdge one = first.edge(), two = second.edge();
  const int seenAlike = first.startsAtLower() == second.startsAtLower() ? 0 : 1;
  const bool firstLeft = (edges.sides[one.element] >> (2 * one.local)) & 1;
  const bool secondLeft = (edges.sides[two.element] >> (2 * two.local + seenAlike)) & 1;
  return firstLeft == secondLeft;
}

// MeshEdges::sides of every element of N corners, the centroid and cross products taken
// as Corners::centroid and cross take them.
template <int N>
void findSides(const Mesh& mesh, MeshEdges& edges) {
  for (int e = 0; e < mesh.nOfElements; ++e) {
    double x[N], y[N], cx = 0.0, cy = 0.0;
    for (int k = 0; k < N; ++k) {
      const int node = edges.corner(e, k);
      x[k] = mesh.X(node, 0);
      y[k] = mesh.X(node, 1);
      cx += x[k];
      cy += y[k];
    }
    cx /= N;
    cy /= N;
    unsigned sides = 0;
    for (int k = 0; k < N; ++k) {
      const int j = k + 1 < N ? k + 1 : 0;
      const bool fromStart = (x[j] - x[k]) * (cy - y[k]) - (y[j] - y[k]) * (cx - x[k]) > 0.0;
      const bool fromEnd = (x[k] - x[j]) * (cy - y[j]) - (y[k] - y[j]) * (cx - x[j]) > 0.0;
      sides |= unsigned(fromStart) << (2 * k) | unsigned(fromEnd) << (2 * k + 1);
    }
    edges.sides[e] = static_cast<std::uint8_t>(sides);
  }
}

// Matches the edges of each group, by increasing lower node a, for the conformity check
// alone: within the group of a, the first entry with higher node b is seen[b].first
// (valid while seen[b].from == a), and a second one makes the edge a-b shared.
void walkEdges(const MeshEdges& edges, ConformityWalk& walk) {
  const int nOfNodes = static_cast<int>(edges.start.size()) - 1;
  struct Seen {
    int from = -1;
    int first = -1;
    bool shared = false;
  };
  std::vector<Seen> seen(static_cast<std::size_t>(nOfNodes));
  for (int a = 0; a < nOfNodes; ++a) {
    for (int s = edges.start[a]; s < edges.start[a + 1]; ++s) {
      Seen& b = seen[edges.entries[s].higher];
      if (b.from != a) {
        b = {a, s, false};
      } else if (!b.shared) {
        b.shared = true;
        walk.shared(a, edges.entries[b.first], edges.entries[s]);
      }
    }
    for (int s = edges.start[a]; s < edges.start[a + 1]; ++s) {
      const Seen& b = seen[edges.entries[s].higher];
      if (b.first == s && !b.shared) walk.alone(a, edges.entries[s]);
    }
  }
}

}  // namespace

MeshEdges groupEdges(const Mesh& mesh, int nOfCorners) {
  MeshEdges edges;
  edges.nOfCorners = nOfCorners;
  edges.corners.resize(static_cast<std::size_t>(mesh.nOfElements) * nOfCorners);
  edges.sides.resize(static_cast<std::size_t>(mesh.nOfElements));
  edges.start.assign(static_cast<std::size_t>(mesh.nOfNodes) + 1, 0);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < nOfCorners; ++k) {
      edges.corners[static_cast<std::size_t>(e) * nOfCorners + k] = static_cast<int>(mesh.T(e, k));
    }
    for (int k = 0; k < nOfCorners; ++k) {
      ++edges.start[std::min(edges.corner(e, k), edges.corner(e, k + 1)) + 1];
    }
  }
  if (nOfCorners == 3) findSides<3>(mesh, edges);
  if (nOfCorners == 4) findSides<4>(mesh, edges);
  std::partial_sum(edges.start.begin(), edges.start.end(), edges.start.begin());
  edges.entries.resize(static_cast<std::size_t>(edges.start.back()));
  std::vector<int> next(edges.start.begin(), edges.start.end() - 1);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < nOfCorners; ++k) {
      const int a = edges.corner(e, k), b = edges.corner(e, k + 1);
      edges.entries[next[std::min(a, b)]++] = {std::max(a, b), e * 8 + (a <= b ? 4 : 0) + k};
    }
  }
  return edges;
}

void ConformityWalk::shared(int lower, const MeshEdges::Entry& first,
                            const MeshEdges::Entry& second) {
  const bool lowest = foldLower_ < 0 || (lower == foldLower_ && first.higher < foldFirst_.higher);
  if (lowest && folded(edges_, first, second)) {
    foldLower_ = lower;
    foldFirst_ = first;
    foldSecond_ = second;
  }
}

void ConformityWalk::requireConforming() const {
  if (mesh_.nOfElements == 0) return;
  const Corners corners(mesh_, edges_, files_);
  if (foldLower_ >= 0) refuseFold(corners, foldFirst_.edge(), foldSecond_.edge());
  std::vector<Alone> byNodes = alone_;
  std::sort(byNodes.begin(), byNodes.end(), [](const Alone& p, const Alone& q) {
    return p.lower != q.lower ? p.lower < q.lower : p.entry.higher < q.entry.higher;
  });
  std::vector<Edge> alone;
  alone.reserve(byNodes.size());
  for (const Alone& edge : byNodes) alone.push_back(edge.entry.edge());
  requireNoHangingNodes(corners, alone);
  requireUncoveredOutside(corners, alone);
}

void requireConformingMesh(const Mesh& mesh, int nOfCorners, const MeshFileNames& files) {
  const MeshEdges edges = groupEdges(mesh, nOfCorners);
  ConformityWalk walk(mesh, edges, files);
  walkEdges(edges, walk);
  walk.requireConforming();
}
