#pragma once

#include <Eigen/Core>

/// What a solve of the reduced system did, as every solver reports it.
struct SolverReport {
  int iterations = 0;               ///< conjugate-gradient iterations (0 for a direct solver)
  double relativeResidual = 0.0;    ///< |b - K x| / |b| of the solution (|K x| when b = 0)
  Eigen::Index factorNonZeros = 0;  ///< entries of the factor L with its diagonal (0 for amg)
  int ranks = 1;                    ///< MPI ranks the solve ran on
};

/// The settings of the iterative solver (amg); the direct solvers have none.
struct SolverSettings {
  double tolerance = 1e-10;  ///< stop when |b - K x| <= tolerance |b|
  int maxIterations = 1000;  ///< not converged within this many iterations is an error
};
