#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>

#include "solvers/solverreport.h"

/// Solves K x = b by CHOLMOD's supernodal Cholesky factorisation (fill-reducing ordering
/// of CHOLMOD's choice), reading the lower triangle of K. Records the entries of the
/// factor in `report`. Throws RunError when CHOLMOD reports a failure of its own
/// (not positive definite, out of memory, a factor too large for its indices) or when
/// this build has no CHOLMOD.
Eigen::VectorXd solveByCholmod(const Eigen::SparseMatrix<double>& K, const Eigen::VectorXd& b,
                               SolverReport& report);

/// Whether this build has CHOLMOD; a build without it has a stand-in that refuses.
bool cholmodIsBuilt();
