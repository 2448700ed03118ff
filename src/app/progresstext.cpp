/*
 * Builds progress line texts from a LinearSolver's report: amg gives its iterations, residual and
 * rank count, while the other methods give factorNonZeros and the residual, so that argument goes
 * unread for amg.
 */
#include "app/progresstext.h"

#include <cstdio>

std::string count(long long n, const std::string& what) { return std::to_string(n) + " " + what; }

std::string solveReport(const LinearSolver& solver, Eigen::Index factorNonZeros) {
  char residual[32];
  std::snprintf(residual, sizeof residual, "%.1e", solver.report.relativeResidual);
  if (solver.method != LinearSolver::Method::amg) {
    return "factor stores " + count(factorNonZeros, "entries, ") + "relative residual " + residual;
  }
  return count(solver.report.iterations, "iterations, ") + "relative residual " + residual + ", " +
         count(solver.report.ranks, solver.report.ranks == 1 ? "rank" : "ranks");
}
