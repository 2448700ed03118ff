#include "mesh/meshconformity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

struct Edge {
  std::uint64_t key;  // lower node << 32 | higher node
  int element;
  int local;  // the edge from local corner `local` to local corner `local + 1`
};

// The mesh's elements through their corners, with the places the messages name.
class Corners {
 public:
  Corners(const Mesh& mesh, int nOfCorners, const MeshFileNames& files)
      : mesh_(mesh), n_(nOfCorners), files_(files) {}

  int count() const { return n_; }
  int node(int element, int k) const { return static_cast<int>(mesh_.T(element, k % n_)); }
  Vector2d at(int node) const { return {mesh_.X(node, 0), mesh_.X(node, 1)}; }
  Vector2d corner(int element, int k) const { return at(node(element, k)); }
  Vector2d centroid(int element) const {
    Vector2d sum = Vector2d::Zero();
    for (int k = 0; k < n_; ++k) sum += corner(element, k);
    return sum / n_;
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
  int n_;
  const MeshFileNames& files_;
};

double cross(const Vector2d& u, const Vector2d& v) { return u.x() * v.y() - u.y() * v.x(); }

// Every element edge, grouped by its lower corner node (a counting sort, linear in the
// mesh) and within a group by its higher one, so that the edges with the same two
// corners are neighbours.
std::vector<Edge> sortedEdges(const Corners& corners, int nOfElements, int nOfNodes) {
  std::vector<int> start(static_cast<std::size_t>(nOfNodes) + 1, 0);
  for (int e = 0; e < nOfElements; ++e) {
    for (int k = 0; k < corners.count(); ++k) {
      ++start[std::min(corners.node(e, k), corners.node(e, k + 1)) + 1];
    }
  }
  for (int a = 0; a < nOfNodes; ++a) start[a + 1] += start[a];
  std::vector<Edge> edges(static_cast<std::size_t>(start.back()));
  std::vector<int> next(start.begin(), start.end() - 1);
  for (int e = 0; e < nOfElements; ++e) {
    for (int k = 0; k < corners.count(); ++k) {
      const auto a = static_cast<std::uint64_t>(corners.node(e, k));
      const auto b = static_cast<std::uint64_t>(corners.node(e, k + 1));
      edges[next[std::min(a, b)]++] = {std::min(a, b) << 32 | std::max(a, b), e, k};
    }
  }
  // Each group holds the few edges of one node: sorting them costs a constant each.
  for (int a = 0; a < nOfNodes; ++a) {
    std::sort(edges.begin() + start[a], edges.begin() + start[a + 1],
              [](const Edge& p, const Edge& q) { return p.key < q.key; });
  }
  return edges;
}

// A uniform grid over a few points (the places near the one-element edges, where
// the checks look), about one point per cell, each cell's points stored one after the
// other: the points of cell c are items[start[c]] .. items[start[c + 1] - 1].
class PointGrid {
 public:
  explicit PointGrid(const std::vector<Vector2d>& points) {
    lower_ = upper_ = points.empty() ? Vector2d::Zero() : points.front();
    for (const Vector2d& p : points) {
      lower_ = lower_.cwiseMin(p);
      upper_ = upper_.cwiseMax(p);
    }
    cells_ = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(points.size()))));
    const Vector2d extent = (upper_ - lower_).cwiseMax(1e-300);
    scale_ = Vector2d(cells_ / extent.x(), cells_ / extent.y());
    start_.assign(static_cast<std::size_t>(cells_) * cells_ + 1, 0);
    for (const Vector2d& p : points) ++start_[cellOf(p) + 1];
    for (std::size_t c = 0; c + 1 < start_.size(); ++c) start_[c + 1] += start_[c];
    items_.resize(points.size());
    std::vector<int> next(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < points.size(); ++i) items_[next[cellOf(points[i])]++] = int(i);
  }

  // Calls visit(i) for every point i in the cells that meet the box [low, high].
  template <class Visit>
  void forPointsNear(const Vector2d& low, const Vector2d& high, Visit visit) const {
    if (!(high.x() >= lower_.x() && high.y() >= lower_.y() && low.x() <= upper_.x() &&
          low.y() <= upper_.y())) {
      return;
    }
    const int i0 = column(low.x(), 0), i1 = column(high.x(), 0);
    const int j0 = column(low.y(), 1), j1 = column(high.y(), 1);
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        const std::size_t cell = static_cast<std::size_t>(j) * cells_ + i;
        for (int k = start_[cell]; k < start_[cell + 1]; ++k) visit(items_[k]);
      }
    }
  }

 private:
  int column(double value, int axis) const {
    const double scaled = (value - lower_(axis)) * scale_(axis);
    if (!(scaled > 0.0)) return 0;
    return std::min(cells_ - 1, static_cast<int>(scaled));
  }
  std::size_t cellOf(const Vector2d& p) const {
    return static_cast<std::size_t>(column(p.y(), 1)) * cells_ + column(p.x(), 0);
  }

  Vector2d lower_, upper_, scale_;
  int cells_ = 1;
  std::vector<int> start_;
  std::vector<int> items_;
};

// Whether point p lies inside the element's corner polygon, of either orientation.
bool covers(const Corners& corners, int element, const Vector2d& p) {
  bool positive = false, negative = false;
  for (int k = 0; k < corners.count(); ++k) {
    const Vector2d a = corners.corner(element, k), b = corners.corner(element, k + 1);
    const double side = cross(b - a, p - a);
    positive = positive || side > 0.0;
    negative = negative || side < 0.0;
  }
  return positive != negative;
}

// A node lying inside a one-element edge. The elements on the other side of a hanging
// node have one-element edges ending at it, so the end nodes of the one-element edges
// are the only candidates.
void requireNoHangingNodes(const Corners& corners, const std::vector<Edge>& alone, int nOfNodes) {
  std::vector<char> candidate(static_cast<std::size_t>(nOfNodes), 0);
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
  const PointGrid grid(places);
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

// Whether element `other` has an edge with the same end points, in place, as the edge
// a-b: the two sides of a crack.
bool sharesTheCut(const Corners& corners, int other, const Vector2d& pa, const Vector2d& pb,
                  double tolerance) {
  for (int k = 0; k < corners.count(); ++k) {
    const Vector2d p = corners.corner(other, k), q = corners.corner(other, k + 1);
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

// Nothing but the other side of a crack covers the outer side of a one-element edge.
// One pass over the elements finds those that cover a point just outside such an edge;
// the first edge (in the order of `alone`) so covered is refused, by the first element.
void requireUncoveredOutside(const Corners& corners, const std::vector<Edge>& alone,
                             int nOfElements) {
  std::vector<Vector2d> outside;
  outside.reserve(alone.size());
  for (const Edge& edge : alone) outside.push_back(outsidePoint(corners, edge));
  const PointGrid grid(outside);
  std::size_t firstEdge = alone.size();
  int coveredBy = -1;
  for (int e = 0; e < nOfElements; ++e) {
    Vector2d low = corners.corner(e, 0), high = low;
    for (int k = 1; k < corners.count(); ++k) {
      low = low.cwiseMin(corners.corner(e, k));
      high = high.cwiseMax(corners.corner(e, k));
    }
    grid.forPointsNear(low, high, [&](int i) {
      const Edge& edge = alone[i];
      if (std::size_t(i) >= firstEdge || e == edge.element || !covers(corners, e, outside[i])) {
        return;
      }
      const Vector2d pa = corners.corner(edge.element, edge.local);
      const Vector2d pb = corners.corner(edge.element, edge.local + 1);
      if (sharesTheCut(corners, e, pa, pb, onEdgeFraction * (pb - pa).norm())) return;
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

// The two elements of a shared edge lie on its two sides.
void requireNoFold(const Corners& corners, const Edge& first, const Edge& second) {
  const Vector2d pa = corners.corner(first.element, first.local);
  const Vector2d pb = corners.corner(first.element, first.local + 1);
  const double one = cross(pb - pa, corners.centroid(first.element) - pa);
  const double two = cross(pb - pa, corners.centroid(second.element) - pa);
  if ((one > 0.0) == (two > 0.0)) {
    corners.refuse(second.element, "folds over element " + std::to_string(first.element + 1) +
                                       ": the two lie on the same side of " +
                                       corners.edgeName(first.element, first.local) +
                                       ", which they share");
  }
}

}  // namespace

void requireConformingMesh(const Mesh& mesh, int nOfCorners, const MeshFileNames& files) {
  if (mesh.nOfElements == 0) return;
  const Corners corners(mesh, nOfCorners, files);
  const std::vector<Edge> edges = sortedEdges(corners, mesh.nOfElements, mesh.nOfNodes);
  std::vector<Edge> alone;
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t j = i + 1;
    while (j < edges.size() && edges[j].key == edges[i].key) ++j;
    if (j - i == 1) {
      alone.push_back(edges[i]);
    } else {
      requireNoFold(corners, edges[i], edges[i + 1]);
    }
    i = j;
  }
  requireNoHangingNodes(corners, alone, mesh.nOfNodes);
  requireUncoveredOutside(corners, alone, mesh.nOfElements);
}
