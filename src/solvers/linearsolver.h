#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <string>
#include <vector>

#include "solvers/cornerspace.h"
#include "solvers/solverreport.h"

/// The solver of the reduced system K x = b (K symmetric positive definite), chosen per
/// run, with its settings (tolerance and iteration cap of amg) and the report of its last
/// solve.
///
/// - ldlt: Eigen's simplicial LDLT with AMD ordering, exact to rounding;
/// - cholmod: CHOLMOD's supernodal Cholesky, exact to rounding, several times faster on
///   large meshes;
/// - amg: hypre's conjugate gradients preconditioned by BoomerAMG, to a relative residual;
///   its cost grows linearly with the mesh, and it runs on every MPI rank of the run,
///   each rank holding a contiguous block of rows.
class LinearSolver : public SolverSettings {
 public:
  enum class Method { ldlt, cholmod, amg };

  using Report = SolverReport;

  Method method = Method::ldlt;  ///< the solver
  Report report;                 ///< of the last solve
  CornerSpace corners;           ///< amg: the corner space of K's rows, if any (quadratic elements)

  LinearSolver() = default;
  explicit LinearSolver(Method chosen) : method(chosen) {}

  /// Solves K x = b. The direct solvers read the lower triangle of K, amg whole columns
  /// (rows, by symmetry). Throws RunError when the solver is not in this build (naming
  /// the Debian package to install), when a factorisation fails, when amg does not reach
  /// the tolerance within maxIterations, or when the settings are out of range.
  Eigen::VectorXd solve(const Eigen::SparseMatrix<double>& K, const Eigen::SparseVector<double>& b);

  /// Whether amg needs MPI started (MpiSession) before it solves.
  bool needsMpi() const { return method == Method::amg; }

  /// The method called `name` ("ldlt", "cholmod", "amg"); throws RunError for another name.
  static Method methodNamed(const std::string& name);
  /// Every method's name, as methodNamed reads it: ldlt, cholmod, amg.
  static std::vector<std::string> names();
  /// The name of `method`, as methodNamed reads it.
  static const char* nameOf(Method method);
  /// Whether `method` is in this build.
  static bool isBuilt(Method method);
  /// Throws RunError naming the Debian package to install when `method` is not in this build.
  static void requireBuilt(Method method);
};
