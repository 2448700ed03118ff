#include "cholmodsolver.h"

#include <string>

#include "runerror.h"

#ifdef POISSON_HAVE_CHOLMOD

#include <Eigen/CholmodSupport>

namespace {

// CHOLMOD's status after a call, in words.
std::string statusText(int status) {
  switch (status) {
    case CHOLMOD_NOT_POSDEF:
      return "the matrix is not positive definite";
    case CHOLMOD_OUT_OF_MEMORY:
      return "out of memory";
    case CHOLMOD_TOO_LARGE:
      return "the factor is too large for its integer indices";
    case CHOLMOD_INVALID:
      return "invalid input";
    default:
      return "status " + std::to_string(status);
  }
}

// CHOLMOD reports its failures in its common object, not through Eigen: a negative
// status is an error; a positive one a warning that, after a factorisation, means
// the factor is incomplete.
void requireOk(const cholmod_common& common, const char* step) {
  if (common.status == CHOLMOD_OK) return;
  throw RunError(std::string("the linear system cannot be solved: CHOLMOD's ") + step +
                 " failed: " + statusText(common.status));
}

}  // namespace

Eigen::VectorXd solveByCholmod(const Eigen::SparseMatrix<double>& K, const Eigen::VectorXd& b,
                               LinearSolver::Report& report) {
  Eigen::CholmodSupernodalLLT<Eigen::SparseMatrix<double>, Eigen::Lower> chol;
  chol.cholmod().print = 0;  // failures are reported as errors of the run, not printed
  chol.analyzePattern(K);
  requireOk(chol.cholmod(), "analysis");
  chol.factorize(K);
  requireOk(chol.cholmod(), "factorisation");
  if (chol.info() != Eigen::Success) {
    throw RunError("the linear system cannot be solved: CHOLMOD's factorisation failed: " +
                   statusText(CHOLMOD_NOT_POSDEF));
  }
  report.factorNonZeros = static_cast<Eigen::Index>(chol.cholmod().lnz);
  Eigen::VectorXd x = chol.solve(b);
  requireOk(chol.cholmod(), "solve");
  if (chol.info() != Eigen::Success) {
    throw RunError("the linear system cannot be solved: CHOLMOD's solve failed");
  }
  return x;
}

#else

Eigen::VectorXd solveByCholmod(const Eigen::SparseMatrix<double>&, const Eigen::VectorXd&,
                               LinearSolver::Report&) {
  LinearSolver::requireBuilt(LinearSolver::Method::cholmod);
  return {};
}

#endif
