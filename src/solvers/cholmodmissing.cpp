// The cholmod solver of a build without CHOLMOD: it is reported missing, and asking for
// it is refused with the package to install.

#include "cholmodsolver.h"

bool cholmodIsBuilt() { return false; }

Eigen::VectorXd solveByCholmod(const Eigen::SparseMatrix<double>&, const Eigen::VectorXd&,
                               LinearSolver::Report&) {
  LinearSolver::requireBuilt(LinearSolver::Method::cholmod);
  return {};
}
