#include "system/systemsolve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/runerror.h"
#include "mesh/facegeometry.h"
#include "mesh/gausspointgeometry.h"
#include "solvers/linearsolver.h"
#include "system/cornerspace.h"
#include "system/heldsolution.h"
#include "system/nodeelements.h"

// The four stages keep the results of the plain algorithm (accumulate element by
// element into the sparse matrix, then move whole rows and columns of it) bit for
// bit: the same stored pattern, the same values and the same order of every sum.
// They reach them in time proportional to the stored entries: the pattern of K is
// built first and the element matrices are added at known positions, and the
// reduction copies the stored entries once through an old-to-new node map.

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::SparseMatrix;
using Eigen::SparseVector;
using Eigen::VectorXd;

// Calls visit(a) once for every node a that shares an element with node b;
// seenInColumn(a) == b marks the nodes already visited for column b.
template <class Visit>
void forEachNeighbour(const Mesh& mesh, const NodeElements& adjacency, int nOfElementNodes, int b,
                      std::vector<int>& seenInColumn, Visit visit) {
  for (int k = adjacency.start[b]; k < adjacency.start[b + 1]; ++k) {
    for (int i = 0; i < nOfElementNodes; ++i) {
      const int a = nodeNumber(mesh.T, adjacency.elements[k], i);
      if (seenInColumn[a] != b) visit(a);
      seenInColumn[a] = b;
    }
  }
}

// The stored pattern of K, all values zero: column b holds, in increasing order,
// every node that shares at least one element with node b, and nothing else. The
// columns are counted first, so the index arrays are filled in place.
SparseMatrix<double> stiffnessPattern(const Mesh& mesh, int nOfElementNodes) {
  const NodeElements adjacency = elementsOfNodes(mesh, nOfElementNodes);
  SparseMatrix<double> K(mesh.nOfNodes, mesh.nOfNodes);
  int* outer = K.outerIndexPtr();
  std::vector<int> seenInColumn(mesh.nOfNodes, -1);
  for (int b = 0; b < mesh.nOfNodes; ++b) {
    int count = 0;
    forEachNeighbour(mesh, adjacency, nOfElementNodes, b, seenInColumn, [&](int) { ++count; });
    outer[b + 1] = outer[b] + count;
  }
  K.resizeNonZeros(outer[mesh.nOfNodes]);
  std::fill(seenInColumn.begin(), seenInColumn.end(), -1);
  for (int b = 0; b < mesh.nOfNodes; ++b) {
    int* next = K.innerIndexPtr() + outer[b];
    forEachNeighbour(mesh, adjacency, nOfElementNodes, b, seenInColumn,
                     [&](int a) { *next++ = a; });
    std::sort(K.innerIndexPtr() + outer[b], next);
  }
  std::fill_n(K.valuePtr(), outer[mesh.nOfNodes], 0.0);
  return K;
}

// Position of the stored entry (row, col) of a compressed matrix in its value array.
Index entryPosition(const SparseMatrix<double>& K, int row, int col) {
  const int* first = K.innerIndexPtr() + K.outerIndexPtr()[col];
  const int* last = K.innerIndexPtr() + K.outerIndexPtr()[col + 1];
  const int* found = std::lower_bound(first, last, row);
  assert(found != last && *found == row);
  return found - K.innerIndexPtr();
}

// A sparse vector of the given size that stores values[k] at nodes[k]; the nodes
// are increasing.
SparseVector<double> sparseVector(int size, const std::vector<int>& nodes,
                                  const std::vector<double>& values) {
  SparseVector<double> vector(size);
  vector.reserve(static_cast<Index>(nodes.size()));
  for (std::size_t k = 0; k < nodes.size(); ++k) vector.insertBack(nodes[k]) = values[k];
  return vector;
}

// Integrates one element at a time: Ke (stiffness) and fe (source load) of the
// element whose nodes are geometry.Te. The work arrays are sized once and reused for
// every element and Gauss point, so the loop allocates nothing.
class ElementIntegrator {
 public:
  ElementIntegrator(const GaussQuadrature& gaussElem, const ShapeFunctions& shapeFuncElem)
      : gauss(gaussElem),
        shape(shapeFuncElem),
        geometry(shapeFuncElem, gaussElem.nOfNodes),
        Ke(gaussElem.nOfNodes, gaussElem.nOfNodes),
        fe(gaussElem.nOfNodes) {}

  void integrate(const Mesh& mesh, int iElem, problem2D& example);

  const GaussQuadrature& gauss;
  const ShapeFunctions& shape;
  GaussPointGeometry geometry;
  MatrixXd Ke;
  VectorXd fe;

 private:
  void addStiffness(double k, double measure, double w);
};

void ElementIntegrator::integrate(const Mesh& mesh, int iElem, problem2D& example) {
  geometry.gather(mesh, iElem);
  Ke.setZero();
  fe.setZero();
  for (int iGauss = 0; iGauss < gauss.nOfGauss; ++iGauss) {
    geometry.at(iGauss);  // physical point, J, dN/dx
    // Loading the mesh refuses degenerate elements, so detJ is finite and not zero here.
    assert(std::isfinite(geometry.detJ) && geometry.detJ != 0.0);
    const double k = example.materialProperties(geometry.Xg);
    const double s = example.sourceTerm(geometry.Xg);
    // The measure |detJ| w makes the element's orientation irrelevant.
    const double measure = geometry.measure, w = gauss.gaussWeights(iGauss);
    addStiffness(k, measure, w);
    fe += -shape.N.row(iGauss).transpose() * s * measure * w;  // the source enters with -
  }
}

// Ke += k dNx^T dNx measure w, written out: each sum and product in the order that Eigen's
// product of dynamic matrices this small forms it (k taken out as a factor of the lazy
// product, dN_i . dN_j of two terms), so the values are those of
// `Ke += (dNx.transpose() * k * dNx) * measure * w` to the last bit, without the product's
// run-time dispatch, which costs more than its arithmetic.
void ElementIntegrator::addStiffness(double k, double measure, double w) {
  const int n = gauss.nOfNodes;
  const double* dN = geometry.dNx.data();  // column a: dN_a/dx, dN_a/dy
  double* K = Ke.data();
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double product = k * (dN[2 * i] * dN[2 * j] + dN[2 * i + 1] * dN[2 * j + 1]);
      K[j * n + i] += product * measure * w;
    }
  }
}

// The most nodes an element has.
constexpr int maxElementNodes = 8;

// Adds the element's Ke to K at the stored positions and fe to the dense source load. The
// element's nodes are sorted once, so each column's rows are found in one walk down the
// column (sorted too) instead of a search each; every entry still gets one addition.
void scatter(const ElementIntegrator& element, SparseMatrix<double>& K,
             std::vector<double>& source) {
  const int n = element.gauss.nOfNodes;
  const std::vector<int>& Te = element.geometry.Te;
  assert(n <= maxElementNodes);
  int order[maxElementNodes];
  for (int k = 0; k < n; ++k) {  // insertion sort: a handful of nodes
    int at = k;
    for (; at > 0 && Te[order[at - 1]] > Te[k]; --at) order[at] = order[at - 1];
    order[at] = k;
  }
  const int* rows = K.innerIndexPtr();
  double* values = K.valuePtr();
  for (int j = 0; j < n; ++j) {
    int at = K.outerIndexPtr()[Te[j]];
    for (int k = 0; k < n; ++k) {
      const int i = order[k];
      while (rows[at] != Te[i]) ++at;  // the pattern holds every pair of the element's nodes
      values[at] += element.Ke(i, j);
    }
  }
  for (int i = 0; i < n; ++i) source[Te[i]] += element.fe(i);
}

// The source load stored at every node that belongs to an element, that is, every
// node with a non-empty column of K.
SparseVector<double> sourceLoad(const SparseMatrix<double>& K, const std::vector<double>& source) {
  std::vector<int> nodes;
  std::vector<double> values;
  for (int a = 0; a < K.outerSize(); ++a) {
    if (K.outerIndexPtr()[a + 1] == K.outerIndexPtr()[a]) continue;
    nodes.push_back(a);
    values.push_back(source[a]);
  }
  return sparseVector(static_cast<int>(K.rows()), nodes, values);
}

// Integrates one Neumann face at a time: fe, the flux load of the face geometry.Tf.
class FaceIntegrator {
 public:
  FaceIntegrator(const GaussQuadrature& gaussFace, const ShapeFunctions& shapeFuncFace)
      : gauss(gaussFace),
        shape(shapeFuncFace),
        geometry(shapeFuncFace, gaussFace.nOfNodes),
        fe(gaussFace.nOfNodes) {}

  void integrate(const Mesh& mesh, int iFace, problem2D& example);

  const GaussQuadrature& gauss;
  const ShapeFunctions& shape;
  FaceGeometry geometry;
  VectorXd fe;
};

void FaceIntegrator::integrate(const Mesh& mesh, int iFace, problem2D& example) {
  geometry.gather(mesh, iFace);
  fe.setZero();
  for (int iGauss = 0; iGauss < gauss.nOfGauss; ++iGauss) {
    geometry.at(iGauss);  // physical point and length factor
    const double qn = example.neumannNormalFlux(geometry.Xg, geometry.fluxIndex);
    fe += shape.N.row(iGauss).transpose() * qn * geometry.length * gauss.gaussWeights(iGauss);
  }
}

// Integrates one Robin face k du/dn + a u = g at a time: Ke, the boundary stiffness
// int a N N^T, and fe, the load int g N, of the face geometry.Tf.
class RobinIntegrator {
 public:
  RobinIntegrator(const GaussQuadrature& gaussFace, const ShapeFunctions& shapeFuncFace)
      : gauss(gaussFace),
        shape(shapeFuncFace),
        geometry(shapeFuncFace, gaussFace.nOfNodes),
        Ke(gaussFace.nOfNodes, gaussFace.nOfNodes),
        fe(gaussFace.nOfNodes) {}

  void integrate(const Mesh& mesh, int iFace, const problem2D& example);

  const GaussQuadrature& gauss;
  const ShapeFunctions& shape;
  FaceGeometry geometry;
  MatrixXd Ke;
  VectorXd fe;
};

void RobinIntegrator::integrate(const Mesh& mesh, int iFace, const problem2D& example) {
  geometry.gather(mesh, mesh.RBC, iFace);
  const RobinFormulas& robin =
      example.robinConditions.at(static_cast<std::size_t>(geometry.fluxIndex) - 1);
  Ke.setZero();
  fe.setZero();
  for (int iGauss = 0; iGauss < gauss.nOfGauss; ++iGauss) {
    geometry.at(iGauss);
    const double x = geometry.Xg(0, 0), y = geometry.Xg(0, 1);
    const double measure = geometry.length * gauss.gaussWeights(iGauss);
    const auto N = shape.N.row(iGauss);
    Ke.noalias() += N.transpose() * N * (robin.a(x, y) * measure);
    fe.noalias() += N.transpose() * (robin.g(x, y) * measure);
  }
}

// The nodes of the Neumann faces, increasing, each once.
std::vector<int> neumannNodes(const Mesh& mesh, int nOfFaceNodes) {
  std::vector<int> nodes;
  nodes.reserve(static_cast<std::size_t>(mesh.nOfNeumannFaces) * nOfFaceNodes);
  for (int iFace = 0; iFace < mesh.nOfNeumannFaces; ++iFace) {
    for (int i = 0; i < nOfFaceNodes; ++i) nodes.push_back(nodeNumber(mesh.NBC, iFace, i));
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

// Free and Dirichlet nodes. A node is a Dirichlet node when a row of DBC names it
// (the first such row gives its value); the free nodes, in increasing node number,
// are numbered 0, 1, 2, ... in the reduced system.
struct NodeKinds {
  std::vector<int> reducedIndex;  ///< per node: its reduced index, -1 for a Dirichlet node
  std::vector<int> dirichletRow;  ///< per node: its first DBC row, -1 for a free node
  int nOfFreeNodes = 0;
};

NodeKinds nodeKinds(const Mesh& mesh) {
  NodeKinds kinds;
  kinds.dirichletRow.assign(mesh.nOfNodes, -1);
  for (int j = mesh.nOfDirchletNodes - 1; j >= 0; --j) {
    const int node = nodeNumber(mesh.DBC, j, 0);
    assert(node >= 0 && node < mesh.nOfNodes);
    kinds.dirichletRow[node] = j;
  }
  kinds.reducedIndex.assign(mesh.nOfNodes, -1);
  for (int i = 0; i < mesh.nOfNodes; ++i) {
    if (kinds.dirichletRow[i] < 0) kinds.reducedIndex[i] = kinds.nOfFreeNodes++;
  }
  assert(kinds.nOfFreeNodes == mesh.nOfNodes - mesh.nOfDirchletNodes);
  return kinds;
}

// The rows and columns of K of the free nodes, in one pass over the stored entries,
// written straight into the compressed arrays (the entries keep their order).
SparseMatrix<double> freeBlock(const SparseMatrix<double>& K, const NodeKinds& kinds) {
  Eigen::Index kept = 0;
  for (int col = 0; col < K.outerSize(); ++col) {
    if (kinds.reducedIndex[col] < 0) continue;
    for (SparseMatrix<double>::InnerIterator it(K, col); it; ++it) {
      if (kinds.reducedIndex[it.index()] >= 0) ++kept;
    }
  }
  SparseMatrix<double> K_reduced(kinds.nOfFreeNodes, kinds.nOfFreeNodes);
  K_reduced.resizeNonZeros(kept);
  int* starts = K_reduced.outerIndexPtr();
  int* rows = K_reduced.innerIndexPtr();
  double* values = K_reduced.valuePtr();
  int entry = 0;
  for (int col = 0; col < K.outerSize(); ++col) {
    const int reducedCol = kinds.reducedIndex[col];
    if (reducedCol < 0) continue;
    starts[reducedCol] = entry;
    for (SparseMatrix<double>::InnerIterator it(K, col); it; ++it) {
      const int row = kinds.reducedIndex[it.index()];
      if (row < 0) continue;
      rows[entry] = row;
      values[entry++] = it.value();
    }
  }
  starts[kinds.nOfFreeNodes] = entry;
  return K_reduced;
}

// F at the free nodes, less K(free, d) u_D for every Dirichlet node d in increasing
// node number, each term subtracted in turn; stored at every free node.
SparseVector<double> freeLoad(const SparseMatrix<double>& K, const SparseVector<double>& F,
                              const Mesh& mesh, const NodeKinds& kinds) {
  const VectorXd denseF = F;
  std::vector<int> nodes(kinds.nOfFreeNodes);
  std::vector<double> values(kinds.nOfFreeNodes);
  for (int i = 0; i < mesh.nOfNodes; ++i) {
    if (kinds.reducedIndex[i] >= 0) values[kinds.reducedIndex[i]] = denseF(i);
  }
  for (int d = 0; d < mesh.nOfNodes; ++d) {
    if (kinds.dirichletRow[d] < 0) continue;
    const double value = mesh.DBC(kinds.dirichletRow[d], 1);
    for (SparseMatrix<double>::InnerIterator it(K, d); it; ++it) {
      const int r = kinds.reducedIndex[it.index()];
      if (r >= 0) values[r] = values[r] - it.value() * value;
    }
  }
  for (int r = 0; r < kinds.nOfFreeNodes; ++r) nodes[r] = r;
  return sparseVector(kinds.nOfFreeNodes, nodes, values);
}

}  // namespace

SystemSolve::SystemSolve(SystemSolve&& other) noexcept { *this = std::move(other); }

SystemSolve& SystemSolve::operator=(SystemSolve&& other) noexcept {
  K.swap(other.K);
  K_reduced.swap(other.K_reduced);
  F.swap(other.F);
  F_source.swap(other.F_source);
  F_neumann.swap(other.F_neumann);
  F_reduced.swap(other.F_reduced);
  U.swap(other.U);
  std::swap(factorNonZeros, other.factorNonZeros);
  robinHeldNodes.swap(other.robinHeldNodes);
  return *this;
}

SystemSolve SystemSolve::globalSystem(const GaussQuadrature& gaussElem,
                                      const ShapeFunctions& shapeFuncElem, const Mesh& mesh,
                                      problem2D& example) const {
  SystemSolve poissonSystem;
  poissonSystem.K = stiffnessPattern(mesh, gaussElem.nOfNodes);
  std::vector<double> source(mesh.nOfNodes, 0.0);
  ElementIntegrator element(gaussElem, shapeFuncElem);
  for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    element.integrate(mesh, iElem, example);
    scatter(element, poissonSystem.K, source);
  }
  poissonSystem.F_source = sourceLoad(poissonSystem.K, source);
  return poissonSystem;
}

SystemSolve SystemSolve::applyNeumann(SystemSolve& poissonSystem, const GaussQuadrature& gaussFace,
                                      const ShapeFunctions& shapeFuncFace, const Mesh& mesh,
                                      problem2D& example) const {
  const std::vector<int> nodes = neumannNodes(mesh, gaussFace.nOfNodes);
  std::vector<double> values(nodes.size(), 0.0);
  FaceIntegrator face(gaussFace, shapeFuncFace);
  for (int iFace = 0; iFace < mesh.nOfNeumannFaces; ++iFace) {
    face.integrate(mesh, iFace, example);
    for (int i = 0; i < gaussFace.nOfNodes; ++i) {
      const auto at = std::lower_bound(nodes.begin(), nodes.end(), face.geometry.Tf[i]);
      values[at - nodes.begin()] += face.fe(i);
    }
  }
  poissonSystem.F_neumann = sparseVector(mesh.nOfNodes, nodes, values);
  return std::move(poissonSystem);  // handed on, not copied
}

SystemSolve SystemSolve::applyRobin(SystemSolve& poissonSystem, const GaussQuadrature& gaussFace,
                                    const ShapeFunctions& shapeFuncFace, const Mesh& mesh,
                                    const problem2D& example) const {
  if (mesh.nOfRobinFaces == 0) return std::move(poissonSystem);
  VectorXd load = VectorXd::Zero(mesh.nOfNodes);
  RobinIntegrator face(gaussFace, shapeFuncFace);
  double* values = poissonSystem.K.valuePtr();
  for (int iFace = 0; iFace < mesh.nOfRobinFaces; ++iFace) {
    face.integrate(mesh, iFace, example);
    const std::vector<int>& Tf = face.geometry.Tf;
    if (face.Ke.diagonal().sum() != 0.0) {
      poissonSystem.robinHeldNodes.insert(poissonSystem.robinHeldNodes.end(), Tf.begin(),
                                          Tf.begin() + gaussFace.nOfNodes);
    }
    for (int i = 0; i < gaussFace.nOfNodes; ++i) {
      // The nodes of a face belong to one element, so K stores every pair of them.
      for (int j = 0; j < gaussFace.nOfNodes; ++j)
        values[entryPosition(poissonSystem.K, Tf[i], Tf[j])] += face.Ke(i, j);
      load(Tf[i]) += face.fe(i);
    }
  }
  poissonSystem.F_neumann += load.sparseView(0.0, 0.0);
  return std::move(poissonSystem);  // handed on, not copied
}

SystemSolve SystemSolve::applyDirchlet(SystemSolve& poissonSystem, const Mesh& mesh) const {
  poissonSystem.F = poissonSystem.F_neumann + poissonSystem.F_source;
  const NodeKinds kinds = nodeKinds(mesh);
  poissonSystem.K_reduced = freeBlock(poissonSystem.K, kinds);
  poissonSystem.F_reduced = freeLoad(poissonSystem.K, poissonSystem.F, mesh, kinds);
  return std::move(poissonSystem);  // handed on, not copied
}

SystemSolve SystemSolve::linearSystemSolve(SystemSolve& poissonSystem, const Mesh& mesh) const {
  LinearSolver ldlt;
  return linearSystemSolve(poissonSystem, mesh, ldlt);
}

SystemSolve SystemSolve::linearSystemSolve(SystemSolve& poissonSystem, const Mesh& mesh,
                                           LinearSolver& solver) const {
  requireHeldSolution(mesh, poissonSystem.robinHeldNodes);
  const NodeKinds kinds = nodeKinds(mesh);
  VectorXd U_reduced = VectorXd::Zero(kinds.nOfFreeNodes);
  if (solver.method == LinearSolver::Method::amg) {
    solver.corners = wholeCornerSpace(
        mesh, poissonSystem.K,
        std::vector<long long>(kinds.reducedIndex.begin(), kinds.reducedIndex.end()));
  }
  if (kinds.nOfFreeNodes > 0)
    U_reduced = solver.solve(poissonSystem.K_reduced, poissonSystem.F_reduced);
  poissonSystem.factorNonZeros = solver.report.factorNonZeros;
  poissonSystem.U = VectorXd::Zero(mesh.nOfNodes);
  for (int i = 0; i < mesh.nOfNodes; ++i) {
    poissonSystem.U(i) = kinds.reducedIndex[i] >= 0 ? U_reduced(kinds.reducedIndex[i])
                                                    : mesh.DBC(kinds.dirichletRow[i], 1);
  }
  return std::move(poissonSystem);  // handed on, not copied
}
