#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <vector>

#include "solvers/cornerspace.h"
#include "solvers/rowpieces.h"
#include "solvers/solverreport.h"

/// Solves K x = b by hypre's conjugate gradients preconditioned by one BoomerAMG V-cycle,
/// until |b - K x| <= settings.tolerance |b|, on all ranks of MPI_COMM_WORLD: every rank
/// passes the whole K and b, hands hypre its own contiguous block of rows (row r read as
/// column r, K being symmetric) and receives the whole solution. MPI must be running
/// (MpiSession). Records the iterations and ranks in `report`. Throws RunError when the
/// tolerance is not reached within settings.maxIterations, when hypre reports an error, or
/// when this build has no hypre. With a corner space (quadratic elements, one rank) the
/// preconditioner is the corner correction instead (CornerSpace).
Eigen::VectorXd solveByAmg(const Eigen::SparseMatrix<double>& K, const Eigen::VectorXd& b,
                           const SolverSettings& settings, SolverReport& report,
                           const CornerSpace& corners = CornerSpace());

/// One rank's share of a system assembled in pieces on every rank of MPI_COMM_WORLD: the
/// rank owns rows firstRow .. lastRow - 1, and gives the entries it computed (`matrix`),
/// for its own rows and for rows other ranks own (sent to their owners and added there),
/// and the whole load of its own rows.
struct DistributedSystem {
  long long firstRow = 0;
  long long lastRow = 0;
  RowPieces matrix;
  std::vector<long long> loadRows;
  std::vector<double> loadValues;
  CornerSpace corners;  ///< of the rank's own rows; empty for linear elements
};

/// Solves the distributed system as solveByAmg solves a whole one, collectively on all
/// ranks; empties `system` once hypre holds it, returns this rank's rows of the solution. Records
/// the iterations, the ranks and the relative residual in `report`. Throws RunError as solveByAmg
/// does.
Eigen::VectorXd solveDistributedByAmg(DistributedSystem&& system, const SolverSettings& settings,
                                      SolverReport& report);

/// Whether this build has hypre; a build without it has a stand-in that refuses.
bool amgIsBuilt();
