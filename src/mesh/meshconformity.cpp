#include "mesh/meshconformity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "mesh/twohalves.h"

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
  Corners(const Mesh& mesh, int nOfCorners, const MeshFileNames& files)
      : mesh_(mesh), count_(nOfCorners), files_(files) {}

  int count() const { return count_; }
  int elements() const { return mesh_.nOfElements; }
  int nodes() const { return mesh_.nOfNodes; }
  /// Corner k of the element, for k from 0 to count(): corner count() is corner 0.
  int node(int element, int k) const {
    return static_cast<int>(mesh_.T(element, k < count_ ? k : 0));
  }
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
  int count_;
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
    countBelow();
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

  /// Whether a point lies in the cells that meet the box [low, high].
  bool anyPointNear(const Vector2d& low, const Vector2d& high) const {
    int i0 = band(low.x(), 0), i1 = band(high.x(), 0), j0 = band(low.y(), 1),
        j1 = band(high.y(), 1);
    if (i1 < 0 || j1 < 0 || i0 >= cells_ || j0 >= cells_) return false;
    i0 = std::max(i0, 0);
    j0 = std::max(j0, 0);
    i1 = std::min(i1, cells_ - 1) + 1;
    j1 = std::min(j1, cells_ - 1) + 1;
    return below(i1, j1) - below(i0, j1) - below(i1, j0) + below(i0, j0) > 0;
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
  // The number of points in the cells of columns 0 .. i - 1 and rows 0 .. j - 1.
  int below(int i, int j) const { return below_[static_cast<std::size_t>(j) * (cells_ + 1) + i]; }
  void countBelow() {
    const std::size_t side = static_cast<std::size_t>(cells_) + 1;
    below_.assign(side * side, 0);
    for (int j = 0; j < cells_; ++j) {
      for (int i = 0; i < cells_; ++i) {
        const std::size_t cell = static_cast<std::size_t>(j) * cells_ + i;
        below_[(j + 1) * side + i + 1] =
            start_[cell + 1] - start_[cell] + below(i, j + 1) + below(i + 1, j) - below(i, j);
      }
    }
  }

  int cells_;
  Vector2d lower_, upper_, scale_;
  std::vector<int> start_;
  std::vector<int> items_;
  std::vector<int> below_;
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

// Whether an element's box lies within the cells of the grid around one cell, none of
// which holds a point: most elements, those far from the one-element edges. Per cell,
// whether no point lies in it or in a cell next to it.
class FarFromPoints {
 public:
  explicit FarFromPoints(const PointGrid& grid)
      : grid_(grid), cells_(grid.cells()), clear_(static_cast<std::size_t>(cells_) * cells_, 1) {
    for (int row = 0; row < cells_; ++row) {
      for (int column = 0; column < cells_; ++column) {
        if (!grid.emptyCell(row * cells_ + column)) clearAround(column, row);
      }
    }
  }

  /// Whether the box from `low` to `high` is far from the points.
  bool far(const Vector2d& low, const Vector2d& high) const {
    const int i0 = grid_.band(low.x(), 0), i1 = grid_.band(high.x(), 0);
    const int j0 = grid_.band(low.y(), 1), j1 = grid_.band(high.y(), 1);
    if (i0 < 0 || j0 < 0 || i1 >= cells_ || j1 >= cells_ || i1 - i0 > 2 || j1 - j0 > 2) {
      return false;
    }
    return clear_[static_cast<std::size_t>((j0 + j1) / 2) * cells_ + (i0 + i1) / 2];
  }

 private:
  void clearAround(int column, int row) {
    for (int j = std::max(row - 1, 0); j <= std::min(row + 1, cells_ - 1); ++j) {
      for (int i = std::max(column - 1, 0); i <= std::min(column + 1, cells_ - 1); ++i) {
        clear_[static_cast<std::size_t>(j) * cells_ + i] = 0;
      }
    }
  }

  const PointGrid& grid_;
  int cells_;
  std::vector<char> clear_;
};

// The first one-element edge (in the order of `alone`) whose outside point an element
// covers, and the first element that covers it; edge alone.size() when there is none.
struct Cover {
  std::size_t edge;
  int element;
};

// The points just outside the one-element edges, in a grid, and the elements' test
// against them.
class OutsidePoints {
 public:
  OutsidePoints(const Corners& corners, const std::vector<Edge>& alone,
                const std::vector<CornerBox>& runBoxes)
      : corners_(corners),
        alone_(alone),
        runBoxes_(runBoxes),
        points_(outsidePoints(corners, alone)),
        grid_(points_, cellsAlongTheBoundary(points_.size())),
        farFromPoints_(grid_) {}

  /// The first cover by the elements from `begin` to `end`, each looking in the cells its
  /// box meets; runs of elements whose box meets no cell with a point are passed over.
  Cover firstCover(int begin, int end) const {
    Cover cover{alone_.size(), -1};
    for (int run = begin / elementsPerRun; run * elementsPerRun < end; ++run) {
      const CornerBox& box = runBoxes_[run];
      if (!grid_.anyPointNear({box.low[0], box.low[1]}, {box.high[0], box.high[1]})) continue;
      coverByElements(std::max(begin, run * elementsPerRun),
                      std::min(end, (run + 1) * elementsPerRun), cover);
    }
    return cover;
  }

 private:
  void coverByElements(int begin, int end, Cover& cover) const {
    Polygon polygon;
    for (int e = begin; e < end; ++e) {
      Vector2d low = corners_.corner(e, 0), high = low;
      for (int k = 1; k < corners_.count(); ++k) {
        low = low.cwiseMin(corners_.corner(e, k));
        high = high.cwiseMax(corners_.corner(e, k));
      }
      if (farFromPoints_.far(low, high)) continue;
      bool read = false;
      grid_.forPointsNear(low, high, [&](int i) {
        const Edge& edge = alone_[i];
        if (std::size_t(i) >= cover.edge || e == edge.element) return;
        if (!read) polygon.read(corners_, e);
        read = true;
        if (!covers(polygon, points_[i])) return;
        const Vector2d pa = corners_.corner(edge.element, edge.local);
        const Vector2d pb = corners_.corner(edge.element, edge.local + 1);
        if (sharesTheCut(polygon, pa, pb, onEdgeFraction * (pb - pa).norm())) return;
        cover = {std::size_t(i), e};
      });
    }
  }

  static std::vector<Vector2d> outsidePoints(const Corners& corners,
                                             const std::vector<Edge>& alone) {
    std::vector<Vector2d> points;
    points.reserve(alone.size());
    for (const Edge& edge : alone) points.push_back(outsidePoint(corners, edge));
    return points;
  }

  const Corners& corners_;
  const std::vector<Edge>& alone_;
  const std::vector<CornerBox>& runBoxes_;
  std::vector<Vector2d> points_;
  PointGrid grid_;
  FarFromPoints farFromPoints_;
};

// Nothing but the other side of a crack covers the outer side of a one-element edge. One
// pass over the elements, in two halves, finds those that cover a point just outside
// such an edge; the first edge (in the order of `alone`) so covered is refused, by the
// first element.
void requireUncoveredOutside(const Corners& corners, const std::vector<Edge>& alone,
                             const std::vector<CornerBox>& runBoxes) {
  const OutsidePoints outside(corners, alone, runBoxes);
  const int elements = corners.elements(), half = secondHalfOf(elements);
  Cover first{}, second{};
  runHalves(
      elements >= elementsForTwoThreads, [&] { first = outside.firstCover(0, half); },
      [&] { second = outside.firstCover(half, elements); });
  const Cover cover = second.edge < first.edge ? second : first;
  if (cover.element < 0) return;
  const Edge& edge = alone[cover.edge];
  corners.refuse(edge.element, "overlaps element " + std::to_string(cover.element + 1) + ": " +
                                   corners.edgeName(edge.element, edge.local) +
                                   " belongs to no other element, yet element " +
                                   std::to_string(cover.element + 1) + " lies on its outer side");
}

[[noreturn]] void refuseFold(const Corners& corners, const Edge& first, const Edge& second) {
  corners.refuse(second.element, "folds over element " + std::to_string(first.element + 1) +
                                     ": the two lie on the same side of " +
                                     corners.edgeName(first.element, first.local) +
                                     ", which they share");
}

// The one-element edges by their lower corner node, then their higher one.
std::vector<Edge> byCornerNodes(const Corners& corners, const std::vector<Edge>& alone) {
  struct Keyed {
    int lower, higher;
    Edge edge;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(alone.size());
  for (const Edge& edge : alone) {
    const int a = corners.node(edge.element, edge.local);
    const int b = corners.node(edge.element, edge.local + 1);
    keyed.push_back({std::min(a, b), std::max(a, b), edge});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& p, const Keyed& q) {
    return p.lower != q.lower ? p.lower < q.lower : p.higher < q.higher;
  });
  std::vector<Edge> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& k : keyed) sorted.push_back(k.edge);
  return sorted;
}

}  // namespace

void requireConforming(const Mesh& mesh, int nOfCorners, const MeshSurvey& survey,
                       const MeshFileNames& files) {
  if (mesh.nOfElements == 0) return;
  const Corners corners(mesh, nOfCorners, files);
  if (survey.folded) refuseFold(corners, survey.foldFirst, survey.foldSecond);
  const std::vector<Edge> alone = byCornerNodes(corners, survey.alone);
  requireNoHangingNodes(corners, alone);
  requireUncoveredOutside(corners, alone, survey.runBoxes);
}

void requireConformingMesh(const Mesh& mesh, int nOfCorners, const MeshFileNames& files) {
  requireConforming(mesh, nOfCorners, surveyMesh(mesh, nOfCorners), files);
}
