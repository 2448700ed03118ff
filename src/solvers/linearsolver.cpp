/*
 * Runs one linear solve with the method chosen at run time: the direct LDLT here, or a call into
 * CHOLMOD or hypre. One table ties each method to its name, build check and packages, and the
 * static lookups read it. A solve first refuses an unavailable method or bad settings, then clears
 * the report, dispatches, rejects non-finite solutions and measures the residual itself.
 */
#include "solvers/linearsolver.h"

#include <cstdio>
#include <string>

#include "common/runerror.h"
#include "solvers/amgsolver.h"
#include "solvers/cholmodsolver.h"

namespace {

using Eigen::SparseMatrix;
using Eigen::SparseVector;
using Eigen::VectorXd;

// clang-format off
struct MethodFacts {
  LinearSolver::Method method;
  const char* name;
  bool (*isBuilt)();
  const char* debianPackages;  // what a build needs for it
};

bool alwaysBuilt() { return true; }

const MethodFacts methodFacts[] = {
  {LinearSolver::Method::ldlt,    "ldlt",    alwaysBuilt,    "libeigen3-dev"},
  {LinearSolver::Method::cholmod, "cholmod", cholmodIsBuilt, "libsuitesparse-dev libopenblas-dev"},
  {LinearSolver::Method::amg,     "amg",     amgIsBuilt,     "libhypre-dev"},
};
// clang-format on

const MethodFacts& factsOf(LinearSolver::Method method) {
  for (const MethodFacts& facts : methodFacts) {
    if (facts.method == method) return facts;
  }
  // Reached only by a value with no row in the table, which then passes for ldlt.
  return methodFacts[0];
}

// Eigen's simplicial LDLT, with the number of entries of its factor. The unit diagonal
// of L is not stored, so it is counted apart.
class CountingLDLT : public Eigen::SimplicialCholesky<SparseMatrix<double>, Eigen::Lower,
                                                      Eigen::AMDOrdering<int>> {
 public:
  explicit CountingLDLT(const SparseMatrix<double>& K) : SimplicialCholesky(K) {}
  // For a 3 by 3 tridiagonal K, L has 2 entries below its diagonal, so this gives 2 + 3 = 5.
  // Converting before adding keeps the sum clear of integer overflow.
  double factorNonZeros() const { return double(m_matrix.nonZeros()) + double(m_matrix.rows()); }
};

// Sparse LDLT with the lower triangle and AMD ordering, solved for the sparse b.
VectorXd solveByLdlt(const SparseMatrix<double>& K, const SparseVector<double>& b,
                     LinearSolver::Report& report) {
  CountingLDLT chol(K);
  if (chol.info() != Eigen::Success) {
    throw RunError("the linear system is singular: its factorisation met a zero pivot");
  }
  report.factorNonZeros = chol.factorNonZeros();
  return chol.solve(b);
}

double relativeResidual(const SparseMatrix<double>& K, const VectorXd& b, const VectorXd& x) {
  const double normB = b.norm();
  // A zero b would divide by zero, so the absolute norm of K x stands in. With b = (3, 4) and a
  // residual of norm 0.005, the result is 0.005 / 5 = 0.001.
  return normB == 0.0 ? (K * x).norm() : (b - K * x).norm() / normB;
}

std::string shortNumber(double value) {
  char text[32];
  // std::to_string would print -1e-9 as -0.000000; %g keeps the digits that explain the refusal.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void requireValidSettings(const LinearSolver& solver) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(solver.tolerance > 0.0 && solver.tolerance < 1.0)) {
    throw RunError("the solver tolerance must lie between 0 and 1, not " +
                   shortNumber(solver.tolerance));
  }
  if (solver.maxIterations < 1) {
    throw RunError("the solver's iteration cap must be at least 1, not " +
                   std::to_string(solver.maxIterations));
  }
}

}  // namespace

VectorXd LinearSolver::solve(const SparseMatrix<double>& K, const SparseVector<double>& b) {
  requireBuilt(method);
  requireValidSettings(*this);
  // Comes after the checks, so a refused solve leaves the previous report in place.
  report = Report();
  const VectorXd denseB = b;
  VectorXd x;
  switch (method) {
    case Method::ldlt:
      x = solveByLdlt(K, b, report);
      break;
    case Method::cholmod:
      x = solveByCholmod(K, denseB, report);
      break;
    case Method::amg:
      x = solveByAmg(K, denseB, *this, report, corners);
      break;
  }
  if (!x.allFinite()) throw RunError("the linear system is singular: its solution is not finite");
  // Multiplies by K as stored, so K needs both triangles even for solvers that read only the lower
  // one.
  report.relativeResidual = relativeResidual(K, denseB, x);
  return x;
}

LinearSolver::Method LinearSolver::methodNamed(const std::string& name) {
  for (const MethodFacts& facts : methodFacts) {
    if (name == facts.name) return facts.method;
  }
  // The names are spelled out here, so a new table row needs this text changed too.
  throw RunError("unknown solver \"" + name + "\" (choose ldlt, cholmod or amg)");
}

std::vector<std::string> LinearSolver::names() {
  std::vector<std::string> all;
  for (const MethodFacts& facts : methodFacts) all.push_back(facts.name);
  return all;
}

const char* LinearSolver::nameOf(Method method) { return factsOf(method).name; }

bool LinearSolver::isBuilt(Method method) { return factsOf(method).isBuilt(); }

void LinearSolver::requireBuilt(Method method) {
  const MethodFacts& facts = factsOf(method);
  if (facts.isBuilt()) return;
  throw RunError(std::string("the solver ") + facts.name +
                 " is not in this build: install the Debian package(s) " + facts.debianPackages +
                 " and build again");
}
