#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <vector>

#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "problem/problem.h"
#include "solvers/linearsolver.h"

/// The global linear system K U = F through its four stages: assembly, Neumann load,
/// Dirichlet reduction and solve. Node i is row/column i of K and entry i of every
/// nodal vector. The last three stages update the system passed to them and hand it on
/// as their result, moved rather than copied (the driver assigns the result back over
/// the system it passed), so the system passed is left empty.
class SystemSolve {
 public:
  Eigen::SparseMatrix<double> K;          ///< n x n stiffness matrix
  Eigen::SparseMatrix<double> K_reduced;  ///< free-node rows and columns of K
  Eigen::SparseVector<double> F;          ///< total load F_neumann + F_source
  Eigen::SparseVector<double> F_source;   ///< volume source load
  Eigen::SparseVector<double> F_neumann;  ///< boundary load: Neumann flux and Robin data
  Eigen::SparseVector<double> F_reduced;  ///< free-node load less the Dirichlet lifting
  Eigen::VectorXd U;                      ///< nodal solution
  Eigen::Index factorNonZeros = 0;        ///< stored entries of the factor of K_reduced
  std::vector<int> robinHeldNodes;        ///< nodes of the Robin faces where a is not zero

  SystemSolve() = default;
  SystemSolve(const SystemSolve&) = default;
  SystemSolve& operator=(const SystemSolve&) = default;
  /// Eigen's sparse types have no move operations of their own: moving swaps their
  /// storage, so assigning a stage's result to the driver's system copies nothing.
  SystemSolve(SystemSolve&& other) noexcept;
  SystemSolve& operator=(SystemSolve&& other) noexcept;
  ~SystemSolve() = default;

  /// Assembles K and F_source over all elements; the other members stay empty.
  /// Throws RunError naming an element whose Jacobian determinant is zero or changes sign.
  SystemSolve globalSystem(const GaussQuadrature& gaussElem, const ShapeFunctions& shapeFuncElem,
                           const Mesh& mesh, problem2D& example) const;
  /// Integrates the normal flux over the Neumann faces into poissonSystem.F_neumann.
  SystemSolve applyNeumann(SystemSolve& poissonSystem, const GaussQuadrature& gaussFace,
                           const ShapeFunctions& shapeFuncFace, const Mesh& mesh,
                           problem2D& example) const;
  /// Adds the Robin faces' boundary stiffness int a N N^T to K and their load int g N to
  /// F_neumann (k grad u . n + a u = g on each face of mesh.RBC); nothing without Robin faces.
  SystemSolve applyRobin(SystemSolve& poissonSystem, const GaussQuadrature& gaussFace,
                         const ShapeFunctions& shapeFuncFace, const Mesh& mesh,
                         const problem2D& example) const;
  /// Forms F and eliminates the Dirichlet nodes into K_reduced and F_reduced.
  SystemSolve applyDirchlet(SystemSolve& poissonSystem, const Mesh& mesh) const;
  /// Solves the reduced system (sparse LDLT) and fills U over all nodes. Throws RunError
  /// when the system is singular (a node not joined through elements to a Dirichlet node).
  SystemSolve linearSystemSolve(SystemSolve& poissonSystem, const Mesh& mesh) const;
  /// The same with the given solver, which keeps the report of the solve. Throws RunError
  /// also when the solver fails (see LinearSolver::solve).
  SystemSolve linearSystemSolve(SystemSolve& poissonSystem, const Mesh& mesh,
                                LinearSolver& solver) const;
};
