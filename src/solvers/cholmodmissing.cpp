// The cholmod solver of a build without CHOLMOD. The facade refuses cholmod in such a
// build, naming the package to install, before it would come here.

#include "common/runerror.h"
#include "solvers/cholmodsolver.h"

bool cholmodIsBuilt() { return false; }

Eigen::VectorXd solveByCholmod(const Eigen::SparseMatrix<double>&, const Eigen::VectorXd&,
                               SolverReport&) {
  throw RunError("the solver cholmod is not in this build");
}
