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

// Every element edge, sorted so that the edges with the same two corners are neighbours.
std::vector<Edge> sortedEdges(const Corners& corners, int nOfElements) {
  std::vector<Edge> edges;
  edges.reserve(static_cast<std::size_t>(nOfElements) * corners.count());
  for (int e = 0; e < nOfElements; ++e) {
    for (int k = 0; k < corners.count(); ++k) {
      const auto a = static_cast<std::uint64_t>(corners.node(e, k));
      const auto b = static_cast<std::uint64_t>(corners.node(e, k + 1));
      edges.push_back({std::min(a, b) << 32 | std::max(a, b), e, k});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.key < q.key; });
  return edges;
}

// A uniform grid over the mesh's corners, about one element per cell, holding the
// corner nodes and the elements whose bounding boxes meet each cell.
class Grid {
 public:
  Grid(const Corners& corners, int nOfElements) {
    lower_ = upper_ = corners.corner(0, 0);
    for (int e = 0; e < nOfElements; ++e) {
      for (int k = 0; k < corners.count(); ++k) {
        lower_ = lower_.cwiseMin(corners.corner(e, k));
        upper_ = upper_.cwiseMax(corners.corner(e, k));
      }
    }
    const int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(nOfElements))));
    cells_ = side;
    const Vector2d extent = (upper_ - lower_).cwiseMax(1e-300);
    scale_ = Vector2d(side / extent.x(), side / extent.y());
    nodes_.resize(static_cast<std::size_t>(side) * side);
    elements_.resize(nodes_.size());
    for (int e = 0; e < nOfElements; ++e) {
      Vector2d low = corners.corner(e, 0), high = low;
      for (int k = 0; k < corners.count(); ++k) {
        low = low.cwiseMin(corners.corner(e, k));
        high = high.cwiseMax(corners.corner(e, k));
        addNode(corners.node(e, k), corners.corner(e, k));
      }
      forCells(low, high, [&](std::size_t cell) { elements_[cell].push_back(e); });
    }
  }

  // Calls visit(cell) for every cell that meets the box [low, high].
  template <class Visit>
  void forCells(const Vector2d& low, const Vector2d& high, Visit visit) const {
    const int i0 = column(low.x(), 0), i1 = column(high.x(), 0);
    const int j0 = column(low.y(), 1), j1 = column(high.y(), 1);
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) visit(static_cast<std::size_t>(j) * cells_ + i);
    }
  }
  const std::vector<int>& nodesIn(std::size_t cell) const { return nodes_[cell]; }
  const std::vector<int>& elementsIn(std::size_t cell) const { return elements_[cell]; }

 private:
  int column(double value, int axis) const {
    const double scaled = (value - lower_(axis)) * scale_(axis);
    if (!(scaled > 0.0)) return 0;
    return std::min(cells_ - 1, static_cast<int>(scaled));
  }
  void addNode(int node, const Vector2d& at) {
    std::vector<int>& cell =
        nodes_[static_cast<std::size_t>(column(at.y(), 1)) * cells_ + column(at.x(), 0)];
    if (std::find(cell.begin(), cell.end(), node) == cell.end()) cell.push_back(node);
  }

  Vector2d lower_, upper_, scale_;
  int cells_ = 1;
  std::vector<std::vector<int>> nodes_;
  std::vector<std::vector<int>> elements_;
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

// A corner node (not an end point of the edge) lying inside the one-element edge.
void requireNoHangingNode(const Corners& corners, const Grid& grid, const Edge& edge) {
  const int a = corners.node(edge.element, edge.local);
  const int b = corners.node(edge.element, edge.local + 1);
  const Vector2d pa = corners.at(a), pb = corners.at(b);
  const double length = (pb - pa).norm();
  const double tolerance = onEdgeFraction * length;
  const Vector2d margin = Vector2d::Constant(tolerance);
  grid.forCells(pa.cwiseMin(pb) - margin, pa.cwiseMax(pb) + margin, [&](std::size_t cell) {
    for (const int node : grid.nodesIn(cell)) {
      if (node == a || node == b) continue;
      const Vector2d p = corners.at(node);
      const double along = (p - pa).dot(pb - pa) / (length * length);
      const double across = std::abs(cross(pb - pa, p - pa)) / length;
      if (along * length > tolerance && (1.0 - along) * length > tolerance && across <= tolerance) {
        corners.refuse(edge.element, "has " + corners.place(node) + " inside " +
                                         corners.edgeName(edge.element, edge.local) +
                                         ", which belongs to no other element: a hanging node "
                                         "(the mesh is not conforming)");
      }
    }
  });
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

// Nothing but the other side of a crack covers the outer side of a one-element edge.
void requireUncoveredOutside(const Corners& corners, const Grid& grid, const Edge& edge) {
  const Vector2d pa = corners.corner(edge.element, edge.local);
  const Vector2d pb = corners.corner(edge.element, edge.local + 1);
  const Vector2d middle = 0.5 * (pa + pb), tangent = pb - pa;
  Vector2d normal(tangent.y(), -tangent.x());
  if (normal.dot(corners.centroid(edge.element) - middle) > 0.0) normal = -normal;
  const Vector2d outside = middle + outsideFraction * normal;
  const double tolerance = onEdgeFraction * tangent.norm();
  grid.forCells(outside, outside, [&](std::size_t cell) {
    for (const int other : grid.elementsIn(cell)) {
      if (other == edge.element || !covers(corners, other, outside)) continue;
      if (sharesTheCut(corners, other, pa, pb, tolerance)) continue;
      corners.refuse(edge.element, "overlaps element " + std::to_string(other + 1) + ": " +
                                       corners.edgeName(edge.element, edge.local) +
                                       " belongs to no other element, yet element " +
                                       std::to_string(other + 1) + " lies on its outer side");
    }
  });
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
  const std::vector<Edge> edges = sortedEdges(corners, mesh.nOfElements);
  const Grid grid(corners, mesh.nOfElements);
  std::vector<Edge> alone;
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t j = i + 1;
    while (j < edges.size() && edges[j].key == edges[i].key) ++j;
    if (j - i == 1) {
      requireNoHangingNode(corners, grid, edges[i]);
      alone.push_back(edges[i]);
    } else {
      requireNoFold(corners, edges[i], edges[i + 1]);
    }
    i = j;
  }
  for (const Edge& edge : alone) requireUncoveredOutside(corners, grid, edge);
}
