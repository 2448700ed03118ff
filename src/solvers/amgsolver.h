#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>

#include "solvers/solverreport.h"

/// Solves K x = b by hypre's conjugate gradients preconditioned by one BoomerAMG V-cycle,
/// until |b - K x| <= settings.tolerance |b|, on all ranks of MPI_COMM_WORLD: every rank
/// passes the whole K and b, hands hypre its own contiguous block of rows (row r read as
/// column r, K being symmetric) and receives the whole solution. MPI must be running
/// (MpiSession). Records the iterations and ranks in `report`. Throws RunError when the
/// tolerance is not reached within settings.maxIterations, when hypre reports an error, or
/// when this build has no hypre.
Eigen::VectorXd solveByAmg(const Eigen::SparseMatrix<double>& K, const Eigen::VectorXd& b,
                           const SolverSettings& settings, SolverReport& report);

/// Whether this build has hypre; a build without it has a stand-in that refuses.
bool amgIsBuilt();
