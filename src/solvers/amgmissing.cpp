// The amg solver of a build without hypre. The facade refuses amg in such a build,
// naming the package to install, before it would come here.

#include "common/runerror.h"
#include "solvers/amgsolver.h"

bool amgIsBuilt() { return false; }

Eigen::VectorXd solveByAmg(const Eigen::SparseMatrix<double>&, const Eigen::VectorXd&,
                           const SolverSettings&, SolverReport&, const CornerSpace&) {
  throw RunError("the solver amg is not in this build");
}

Eigen::VectorXd solveDistributedByAmg(DistributedSystem&&, const SolverSettings&, SolverReport&) {
  throw RunError("the solver amg is not in this build");
}
