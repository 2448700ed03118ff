#include "mesh/meshsurvey.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "mesh/jacobianbound.h"
#include "mesh/twohalves.h"

// Three passes, each done in two halves: over the elements, their geometry (orientation,
// shortest edge, the degeneracy screen) and the number of edges at each lower corner
// node; over the elements again, each edge put into the group of its lower corner node
// (a counting sort that keeps the order of the elements); over the groups, matching the
// edges of each. The halves of a pass touch different elements or groups, so a large
// mesh has them run on two threads; what they find is merged in the order a single walk
// would have found it.

namespace {

using Eigen::MatrixXd;

// The elements' corners and mid-side nodes, read from the connectivity.
class ElementNodes {
 public:
  ElementNodes(const Mesh& mesh, int nOfCorners)
      : T_(mesh.T), corners_(nOfCorners), quadratic_(mesh.T.cols() > nOfCorners) {}

  int corners() const { return corners_; }
  /// Corner k, for k from 0 to corners(): corner corners() is corner 0.
  int corner(int e, int k) const { return static_cast<int>(T_(e, k < corners_ ? k : 0)); }
  /// The mid-side node of the edge, -1 for a linear element.
  int middle(const ElementEdge& edge) const {
    return quadratic_ ? static_cast<int>(T_(edge.element, corners_ + edge.local)) : -1;
  }

 private:
  const MatrixXd& T_;
  int corners_;
  bool quadratic_;
};

// An element edge in the group of its lower corner node.
struct Entry {
  int higher;  // its higher corner node
  int code;    // element * 8 + 4 when it starts at the lower node + local edge
  ElementEdge edge() const { return {code >> 3, code & 3}; }
  bool startsAtLower() const { return (code & 4) != 0; }
};

Entry entryOf(int e, int k, int a, int b) { return {std::max(a, b), e * 8 + (a <= b ? 4 : 0) + k}; }

// The corner places of an element of N corners and its edges, edge k from corner k to
// corner k + 1.
template <int N>
struct CornerPlaces {
  CornerPlaces(const MatrixXd& X, const int (&node)[N]) {
    for (int k = 0; k < N; ++k) {
      x[k] = X(node[k], 0);
      y[k] = X(node[k], 1);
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

// How far the mid-side nodes of a quadratic element lie from the middles of its edges,
// along x or y; 0 for a linear element.
template <int N>
double middleOffset(const Mesh& mesh, int e, const CornerPlaces<N>& p) {
  double offset = 0.0;
  for (int k = 0; k < N && mesh.T.cols() > N; ++k) {
    const int m = static_cast<int>(mesh.T(e, N + k));
    const int j = CornerPlaces<N>::next(k);
    offset = std::max({offset, std::abs(mesh.X(m, 0) - 0.5 * (p.x[k] + p.x[j])),
                       std::abs(mesh.X(m, 1) - 0.5 * (p.y[k] + p.y[j]))});
  }
  return offset;
}

// The screen of an element for the full check of degenerate elements (elementcheck),
// which evaluates det J through the shape functions at every Gauss point and node and
// takes longer than reading the mesh. An element with straight sides has an affine or
// bilinear map, whose det J is affine in the reference coordinates: its values at the
// corners, the cross products of the corner edges there, bound it over the element.
// Beyond a margin for rounding alone they also give the element's orientation: +1 (-1)
// when its corners turn left (right) at each corner, so that its centroid lies to the
// left (right) of each of its edges; 0 when not so clear.
struct Screen {
  int orientation;
  bool plain;  // see MeshSurvey::plainlyNondegenerate
};

template <int N>
Screen screen(const Mesh& mesh, int e, const CornerPlaces<N>& p) {
  double along = 0.0, extent = 0.0;
  for (int k = 0; k < N; ++k) {
    along = std::max({along, std::abs(p.dx[k]), std::abs(p.dy[k])});
    extent = std::max({extent, std::abs(p.x[k]), std::abs(p.y[k])});
  }
  if (!(extent < 1e100)) return {0, false};
  const double offset = middleOffset(mesh, e, p);
  const double rounding = 1e-10 * along * (along + extent);
  const double margin = rounding + 1e3 * offset * (along + 2 * offset);
  bool left = true, right = true, plainlyLeft = true, plainlyRight = true;
  for (int k = 0; k < N; ++k) {
    const int back = k > 0 ? k - 1 : N - 1;
    const double det = p.dy[k] * p.dx[back] - p.dx[k] * p.dy[back];
    left &= det > rounding;
    right &= det < -rounding;
    plainlyLeft &= det > margin;
    plainlyRight &= det < -margin;
  }
  const bool straight = !(offset > 0.0) || JacobianBound::straightSidedElement(mesh, e, N);
  return {left ? 1 : right ? -1 : 0, straight && (plainlyLeft || plainlyRight)};
}

// Per element, what the walk over the edges reads of it: its orientation and the sum of
// its corner nodes; per run of elements, the box of their corners.
struct ElementTraits {
  std::vector<std::int8_t> orientation;
  std::vector<unsigned> cornerSum;
  std::vector<CornerBox> runBoxes;
};

// Widens the box of element e's run by the element's corners. A corner that is not
// finite makes the box the whole plane once the run is done: min and max would pass
// over a NaN, so the run's sum of coordinates, which carries any NaN or infinity,
// decides.
template <int N>
void widenRunBox(int e, const CornerPlaces<N>& p, std::vector<CornerBox>& boxes, double& runSum) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  CornerBox& box = boxes[e / elementsPerRun];
  if (e % elementsPerRun == 0) {
    box = {{infinity, infinity}, {-infinity, -infinity}};
    runSum = 0.0;
  }
  for (int k = 0; k < N; ++k) {
    runSum += p.x[k] + p.y[k];
    box.low[0] = std::min(box.low[0], p.x[k]);
    box.low[1] = std::min(box.low[1], p.y[k]);
    box.high[0] = std::max(box.high[0], p.x[k]);
    box.high[1] = std::max(box.high[1], p.y[k]);
  }
}

// Makes the box of a run the whole plane when one of its corners is not finite.
void closeRunBox(int e, double runSum, std::vector<CornerBox>& boxes) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (!std::isfinite(runSum))
    boxes[e / elementsPerRun] = {{-infinity, -infinity}, {infinity, infinity}};
}

// The first pass over the elements from `begin` to `end`: their traits and the number of
// edges at each lower corner node.
struct ElementPass {
  std::vector<int> edgesAt;
  double shortestSquared = std::numeric_limits<double>::infinity();
  bool plain = true;
};

template <int N>
ElementPass passElements(const Mesh& mesh, int begin, int end, ElementTraits& traits) {
  ElementPass pass;
  pass.edgesAt.assign(static_cast<std::size_t>(mesh.nOfNodes), 0);
  double runSum = 0.0;
  for (int e = begin; e < end; ++e) {
    int node[N];
    unsigned sum = 0;
    for (int k = 0; k < N; ++k) {
      node[k] = static_cast<int>(mesh.T(e, k));
      sum += static_cast<unsigned>(node[k]);
    }
    traits.cornerSum[e] = sum;
    for (int k = 0; k < N; ++k) ++pass.edgesAt[std::min(node[k], node[CornerPlaces<N>::next(k)])];
    const CornerPlaces<N> p(mesh.X, node);
    widenRunBox(e, p, traits.runBoxes, runSum);
    if ((e + 1) % elementsPerRun == 0 || e + 1 == end) closeRunBox(e, runSum, traits.runBoxes);
    pass.shortestSquared = std::min(pass.shortestSquared, p.shortestSquared());
    const Screen s = screen(mesh, e, p);
    traits.orientation[e] = static_cast<std::int8_t>(s.orientation);
    pass.plain = pass.plain && s.plain;
  }
  return pass;
}

// The edges grouped by their lower corner node: those of node a are entries
// start[a] .. start[a + 1] - 1, in the order of the elements; the mid-side node of entry
// s is middles[s] (none for linear elements).
struct EdgeGroups {
  std::vector<int> start;
  std::unique_ptr<Entry[]> entries;
  std::unique_ptr<int[]> middles;
};

// Turns the edge counts of the two halves into the groups' starts and, in place, into
// where each half puts its next edge of each group: the first half's edges before the
// second's.
EdgeGroups startGroups(std::vector<int>& firstHalf, std::vector<int>& secondHalf, bool quadratic) {
  EdgeGroups groups;
  groups.start.resize(firstHalf.size() + 1);
  int sum = 0;
  for (std::size_t a = 0; a < firstHalf.size(); ++a) {
    const int first = firstHalf[a], second = secondHalf[a];
    groups.start[a] = firstHalf[a] = sum;
    secondHalf[a] = sum + first;
    sum += first + second;
  }
  groups.start.back() = sum;
  // Left unset here: every place is written by putEdges, on the threads that then
  // touch the memory first.
  groups.entries.reset(new Entry[static_cast<std::size_t>(sum)]);
  if (quadratic) groups.middles.reset(new int[static_cast<std::size_t>(sum)]);
  return groups;
}

template <int N>
void putEdges(const Mesh& mesh, int begin, int end, std::vector<int>& next, EdgeGroups& groups) {
  const bool quadratic = groups.middles != nullptr;
  for (int e = begin; e < end; ++e) {
    int node[N + 1];
    for (int k = 0; k < N; ++k) node[k] = static_cast<int>(mesh.T(e, k));
    node[N] = node[0];
    for (int k = 0; k < N; ++k) {
      const int s = next[std::min(node[k], node[k + 1])]++;
      groups.entries[s] = entryOf(e, k, node[k], node[k + 1]);
      if (quadratic) groups.middles[s] = static_cast<int>(mesh.T(e, N + k));
    }
  }
}

// For an entry of a group: how many earlier entries of the group have its higher node,
// the first two of them, and whether any other entry has it.
struct Match {
  int earlier = 0;
  int first = -1;
  int second = -1;
  bool shared = false;
};

// Above this many entries a group is matched by sorting, below by comparing each entry
// with the earlier ones.
constexpr int largeGroup = 16;

// What the walk over the groups of the lower corner nodes from `begin` to `end` finds.
class GroupWalk {
 public:
  GroupWalk(const Mesh& mesh, const ElementNodes& nodes, const EdgeGroups& groups,
            const ElementTraits& traits)
      : mesh_(mesh), nodes_(nodes), groups_(groups), traits_(traits) {}

  void walk(int begin, int end) {
    for (int a = begin; a < end; ++a) {
      const int first = groups_.start[a], size = groups_.start[a + 1] - first;
      if (size == 0) continue;
      matchGroup(&groups_.entries[first], size);
      walkGroup(a, first, size);
    }
  }

  std::vector<ElementEdge> alone;
  SharedEdgeFault fault;
  int foldLower = -1;
  Entry foldFirst{}, foldSecond{};

 private:
  void matchGroup(const Entry* group, int size) {
    if (match_.size() < static_cast<std::size_t>(size)) match_.resize(size);
    std::fill_n(match_.begin(), size, Match{});
    if (size <= largeGroup) {
      for (int i = 1; i < size; ++i) {
        for (int j = 0; j < i; ++j) {
          if (group[j].higher == group[i].higher) matched(j, i);
        }
      }
      return;
    }
    order_.resize(static_cast<std::size_t>(size));
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(),
                     [group](int i, int j) { return group[i].higher < group[j].higher; });
    for (int run = 0, next = 0; run < size; run = next) {
      for (next = run + 1; next < size && group[order_[next]].higher == group[order_[run]].higher;
           ++next) {
        for (int j = run; j < std::min(next, run + 2); ++j) matched(order_[j], order_[next]);
        match_[order_[next]].earlier = next - run;
      }
    }
  }

  // Entry j comes before entry i and has its higher node.
  void matched(int j, int i) {
    Match& m = match_[i];
    if (m.earlier == 0) m.first = j;
    if (m.earlier == 1) m.second = j;
    ++m.earlier;
    m.shared = match_[j].shared = true;
  }

  void walkGroup(int a, int start, int size) {
    const Entry* group = &groups_.entries[start];
    for (int i = 0; i < size; ++i) {
      const Match& m = match_[i];
      if (m.earlier == 1) pair(a, start + m.first, start + i);
      if (m.earlier == 2 && fault.count == 0) {
        fault = {3, {group[m.first].edge(), group[m.second].edge(), group[i].edge()}};
      }
    }
    for (int i = 0; i < size; ++i) {
      if (!match_[i].shared) alone.push_back(group[i].edge());
    }
  }

  // The first two entries, s and t, of an edge of two or more elements.
  void pair(int a, int s, int t) {
    const Entry &first = groups_.entries[s], &second = groups_.entries[t];
    if (fault.count == 0 && refused(s, t)) fault = {2, {first.edge(), second.edge(), {}}};
    const bool lowest = foldLower < 0 || (a == foldLower && first.higher < foldFirst.higher);
    if (lowest && folded(first, second)) {
      foldLower = a;
      foldFirst = first;
      foldSecond = second;
    }
  }

  // Two elements sharing an edge, entries s and t, with different mid-side nodes, or with
  // the same corners: every corner of the first is one of the second's. Elements whose
  // corners repeat are degenerate, refused before a fault of their edges is; elements
  // of distinct corners have the same corners only with the same sum of them.
  bool refused(int s, int t) const {
    if (groups_.middles && groups_.middles[s] != groups_.middles[t]) return true;
    const ElementEdge edge = groups_.entries[s].edge(), other = groups_.entries[t].edge();
    if (traits_.cornerSum[edge.element] != traits_.cornerSum[other.element]) return false;
    const int n = nodes_.corners();
    for (int k = edge.local + 2; k < edge.local + n; ++k) {
      const int node = nodes_.corner(edge.element, k < n ? k : k - n);
      bool found = false;
      for (int j = 0; j < n; ++j) found = found || node == nodes_.corner(other.element, j);
      if (!found) return false;
    }
    return true;
  }

  // Whether the elements of two entries of an edge lie on the same side of it, seen along
  // the first entry's edge from its start. Two elements of clear orientations do when
  // they run along the edge the same way and turn alike, or opposite ways and turn
  // unlike; otherwise their centroids tell.
  bool folded(const Entry& first, const Entry& second) const {
    const ElementEdge one = first.edge(), two = second.edge();
    const bool sameWay = first.startsAtLower() == second.startsAtLower();
    const int turnOne = traits_.orientation[one.element];
    const int turnTwo = traits_.orientation[two.element];
    if (turnOne != 0 && turnTwo != 0) return (turnOne == turnTwo) == sameWay;
    const bool firstLeft = (sides(one.element) >> (2 * one.local)) & 1;
    const bool secondLeft = (sides(two.element) >> (2 * two.local + (sameWay ? 0 : 1))) & 1;
    return firstLeft == secondLeft;
  }

  // Per edge k of the element, bit 2k (bit 2k + 1): whether its centroid c lies to the
  // left of the edge seen from its start a (its end b), cross(b - a, c - a) > 0
  // (cross(a - b, c - b) > 0).
  unsigned sides(int e) const {
    const int n = nodes_.corners();
    double x[4], y[4], cx = 0.0, cy = 0.0;
    for (int k = 0; k < n; ++k) {
      x[k] = mesh_.X(nodes_.corner(e, k), 0);
      y[k] = mesh_.X(nodes_.corner(e, k), 1);
      cx += x[k];
      cy += y[k];
    }
    cx /= n;
    cy /= n;
    unsigned sides = 0;
    for (int k = 0; k < n; ++k) {
      const int j = k + 1 < n ? k + 1 : 0;
      const bool fromStart = (x[j] - x[k]) * (cy - y[k]) - (y[j] - y[k]) * (cx - x[k]) > 0.0;
      const bool fromEnd = (x[k] - x[j]) * (cy - y[j]) - (y[k] - y[j]) * (cx - x[j]) > 0.0;
      sides |= unsigned(fromStart) << (2 * k) | unsigned(fromEnd) << (2 * k + 1);
    }
    return sides;
  }

  const Mesh& mesh_;
  const ElementNodes& nodes_;
  const EdgeGroups& groups_;
  const ElementTraits& traits_;
  std::vector<Match> match_;
  std::vector<int> order_;
};

// The lower corner node at which the second half of the walk begins: about half the
// entries lie below it.
int middleGroup(const EdgeGroups& groups) {
  const int half = groups.start.back() / 2;
  const auto at = std::lower_bound(groups.start.begin(), groups.start.end() - 1, half);
  return static_cast<int>(at - groups.start.begin());
}

void mergeWalks(const GroupWalk& first, const GroupWalk& second, MeshSurvey& survey) {
  survey.alone = first.alone;
  survey.alone.insert(survey.alone.end(), second.alone.begin(), second.alone.end());
  survey.fault = first.fault.count > 0 ? first.fault : second.fault;
  const GroupWalk& fold = first.foldLower >= 0 ? first : second;
  survey.folded = fold.foldLower >= 0;
  survey.foldFirst = fold.foldFirst.edge();
  survey.foldSecond = fold.foldSecond.edge();
}

template <int N>
MeshSurvey surveyCorners(const Mesh& mesh) {
  const int elements = mesh.nOfElements, half = secondHalfOf(elements);
  const bool together = elements >= elementsForTwoThreads;
  ElementTraits traits{std::vector<std::int8_t>(static_cast<std::size_t>(elements)),
                       std::vector<unsigned>(static_cast<std::size_t>(elements)),
                       std::vector<CornerBox>((elements + elementsPerRun - 1) / elementsPerRun)};
  ElementPass first, second;
  runHalves(
      together, [&] { first = passElements<N>(mesh, 0, half, traits); },
      [&] { second = passElements<N>(mesh, half, elements, traits); });
  MeshSurvey survey;
  survey.shortestSquared = std::min(first.shortestSquared, second.shortestSquared);
  survey.plainlyNondegenerate = first.plain && second.plain;

  const ElementNodes nodes(mesh, N);
  EdgeGroups groups = startGroups(first.edgesAt, second.edgesAt, mesh.T.cols() > N);
  runHalves(
      together, [&] { putEdges<N>(mesh, 0, half, first.edgesAt, groups); },
      [&] { putEdges<N>(mesh, half, elements, second.edgesAt, groups); });

  GroupWalk low(mesh, nodes, groups, traits), high(mesh, nodes, groups, traits);
  const int middle = middleGroup(groups);
  runHalves(
      together, [&] { low.walk(0, middle); }, [&] { high.walk(middle, mesh.nOfNodes); });
  mergeWalks(low, high, survey);
  survey.runBoxes = std::move(traits.runBoxes);
  return survey;
}

}  // namespace

MeshSurvey surveyMesh(const Mesh& mesh, int nOfCorners) {
  return nOfCorners == 3 ? surveyCorners<3>(mesh) : surveyCorners<4>(mesh);
}
