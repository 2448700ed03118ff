#include "system/cornerspace.h"

#include <numeric>

#include "system/nodeelements.h"

namespace {

// The corners of a quadratic element: 3 of a 6-node triangle, 4 of an 8-node
// quadrilateral; 0 for linear elements.
int quadraticCornerCount(const Mesh& mesh) {
  if (mesh.T.cols() == 6) return 3;
  if (mesh.T.cols() == 8) return 4;
  return 0;
}

// Per node: its two ends when it lies inside an edge (edge node k of an element sits
// between its corners k and k + 1, the last one between the last corner and the first),
// -1 for the others.
std::vector<int> edgeEnds(const Mesh& mesh, int corners) {
  std::vector<int> ends(2 * static_cast<std::size_t>(mesh.nOfNodes), -1);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < corners; ++k) {
      const int node = nodeNumber(mesh.T, e, corners + k);
      ends[2 * node] = nodeNumber(mesh.T, e, k);
      ends[2 * node + 1] = nodeNumber(mesh.T, e, (k + 1) % corners);
    }
  }
  return ends;
}

// P's row of a node: at most two corner nodes (-1: none) with their weights.
struct CornerPair {
  int corner[2] = {-1, -1};
  double weight[2] = {0.0, 0.0};
  int size() const { return (corner[0] >= 0 ? 1 : 0) + (corner[1] >= 0 ? 1 : 0); }
};

// P's rows of every node, in the mesh's own numbers: a corner node with a row takes its
// own value; an edge node with a row half of each end's value, where the end has a row
// (a prescribed corner is not in the space); a node without a row has none.
std::vector<CornerPair> interpolationOfNodes(const Mesh& mesh, const std::vector<long long>& rowOf,
                                             const std::vector<long long>& cornerOf) {
  const std::vector<int> ends = edgeEnds(mesh, quadraticCornerCount(mesh));
  std::vector<CornerPair> p(static_cast<std::size_t>(mesh.nOfNodes));
  for (int node = 0; node < mesh.nOfNodes; ++node) {
    if (rowOf[node] < 0) continue;
    CornerPair& row = p[node];
    int size = 0;
    const auto add = [&](int corner, double weight) {
      if (cornerOf[corner] < 0) return;
      row.corner[size] = corner;
      row.weight[size++] = weight;
    };
    if (cornerOf[node] >= 0) {
      add(node, 1.0);
    } else if (ends[2 * node] >= 0) {
      add(ends[2 * node], 0.5);
      add(ends[2 * node + 1], 0.5);
    }
  }
  return p;
}

// P^T: per corner node J, the nodes whose rows of P hold it, node[start[J]] ..
// node[start[J + 1] - 1], with the weights.
struct TransposedPairs {
  std::vector<int> start;
  std::vector<int> node;
  std::vector<double> weight;
};

TransposedPairs transposed(const std::vector<CornerPair>& p) {
  TransposedPairs t;
  t.start.assign(p.size() + 1, 0);
  for (const CornerPair& row : p) {
    for (int k = 0; k < row.size(); ++k) ++t.start[row.corner[k] + 1];
  }
  std::partial_sum(t.start.begin(), t.start.end(), t.start.begin());
  t.node.resize(static_cast<std::size_t>(t.start.back()));
  t.weight.resize(t.node.size());
  std::vector<int> next(t.start.begin(), t.start.end() - 1);
  for (std::size_t node = 0; node < p.size(); ++node) {
    for (int k = 0; k < p[node].size(); ++k) {
      const int at = next[p[node].corner[k]]++;
      t.node[at] = static_cast<int>(node);
      t.weight[at] = p[node].weight[k];
    }
  }
  return t;
}

// Row J of P^T K P is the sum over the nodes b that P takes J to, and over the entries
// (a, b) of K's column b, of P(b, J) K(a, b) P(a, I): it is summed in a dense array over
// the corner nodes, the corners it reaches marked with J.
RowPieces cornerProduct(const Eigen::SparseMatrix<double>& K, const std::vector<CornerPair>& p,
                        const std::vector<long long>& cornerOf) {
  const int nOfNodes = static_cast<int>(p.size());
  const TransposedPairs t = transposed(p);
  std::vector<double> sum(p.size(), 0.0);
  std::vector<int> rowOfSum(p.size(), -1), reached;
  RowPieces product;
  for (int J = 0; J < nOfNodes; ++J) {
    if (t.start[J] == t.start[J + 1]) continue;
    reached.clear();
    for (int k = t.start[J]; k < t.start[J + 1]; ++k) {
      for (Eigen::SparseMatrix<double>::InnerIterator it(K, t.node[k]); it; ++it) {
        const CornerPair& pa = p[it.index()];
        const double scaled = t.weight[k] * it.value();
        for (int m = 0; m < 2 && pa.corner[m] >= 0; ++m) {
          const int I = pa.corner[m];
          if (rowOfSum[I] != J) {
            rowOfSum[I] = J;
            sum[I] = 0.0;
            reached.push_back(I);
          }
          sum[I] += scaled * pa.weight[m];
        }
      }
    }
    product.rows.push_back(cornerOf[J]);
    product.sizes.push_back(static_cast<int>(reached.size()));
    for (const int I : reached) {
      product.columns.push_back(cornerOf[I]);
      product.values.push_back(sum[I]);
    }
  }
  return product;
}

}  // namespace

std::vector<char> quadraticCorners(const Mesh& mesh) {
  std::vector<char> corner(static_cast<std::size_t>(mesh.nOfNodes), 0);
  const int corners = quadraticCornerCount(mesh);
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (int k = 0; k < corners; ++k) corner[nodeNumber(mesh.T, e, k)] = 1;
  }
  return corner;
}

CornerSpace cornerSpace(const Mesh& mesh, const Eigen::SparseMatrix<double>& K,
                        const std::vector<long long>& rowOf, int nOfOwnedNodes,
                        const std::vector<long long>& cornerOf, long long firstCorner,
                        long long lastCorner) {
  CornerSpace space;
  space.firstCorner = firstCorner;
  space.lastCorner = lastCorner;
  const std::vector<CornerPair> p = interpolationOfNodes(mesh, rowOf, cornerOf);
  for (int node = 0; node < nOfOwnedNodes; ++node) {
    if (rowOf[node] < 0) continue;
    space.rowSizes.push_back(p[node].size());
    for (int k = 0; k < p[node].size(); ++k) {
      space.columns.push_back(cornerOf[p[node].corner[k]]);
      space.weights.push_back(p[node].weight[k]);
    }
  }
  space.product = cornerProduct(K, p, cornerOf);
  return space;
}

CornerSpace wholeCornerSpace(const Mesh& mesh, const Eigen::SparseMatrix<double>& K,
                             const std::vector<long long>& rowOf) {
  const std::vector<char> corner = quadraticCorners(mesh);
  std::vector<long long> cornerOf(static_cast<std::size_t>(mesh.nOfNodes), -1);
  long long nOfCorners = 0;
  for (int node = 0; node < mesh.nOfNodes; ++node) {
    if (corner[node] && rowOf[node] >= 0) cornerOf[node] = nOfCorners++;
  }
  return cornerSpace(mesh, K, rowOf, mesh.nOfNodes, cornerOf, 0, nOfCorners);
}
