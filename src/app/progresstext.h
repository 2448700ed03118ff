#pragma once

#include <Eigen/Core>
#include <string>

#include "solvers/linearsolver.h"

/// "<n> <what>", for the progress lines.
std::string count(long long n, const std::string& what);

/// What the solve did, for its progress line: the factor's size or the iterations, the
/// relative residual, and for amg the ranks.
std::string solveReport(const LinearSolver& solver, Eigen::Index factorNonZeros);
