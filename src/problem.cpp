#include "problem.h"
// PLACEHOLDER: replaced by the reference-element work.
double problem2D::materialProperties(const Eigen::MatrixXd&) { return k; }
double problem2D::sourceTerm(const Eigen::MatrixXd&) { return source; }
double problem2D::neumannNormalFlux(const Eigen::MatrixXd&, const int&) { return normalFlux; }
Eigen::MatrixXd problem2D::neumannFlux(const Eigen::MatrixXd&) { return fluxExact; }
Eigen::VectorXd problem2D::exactSol(const Eigen::MatrixXd&) { return uExact; }
