// The amg solver of a build without hypre: it is reported missing, and asking for it is
// refused with the package to install.

#include "amgsolver.h"

bool amgIsBuilt() { return false; }

Eigen::VectorXd solveByAmg(const Eigen::SparseMatrix<double>&, const Eigen::VectorXd&,
                           const LinearSolver&, LinearSolver::Report&) {
  LinearSolver::requireBuilt(LinearSolver::Method::amg);
  return {};
}
