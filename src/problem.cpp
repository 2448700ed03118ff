#include "problem.h"

// The model's data are constants; the points are accepted so that data depending on
// position (x in column 0, y in column 1) can be written in the same form.

double problem2D::materialProperties(const Eigen::MatrixXd&) {
  k = 1.0;
  return k;
}

double problem2D::sourceTerm(const Eigen::MatrixXd&) {
  source = 0.0;
  return source;
}

// Index 1 marks the side x = 0 and index 2 the side x = 1; with the outward normal both
// give k du/dx = 1. Any other index keeps the flux of the last side asked for.
double problem2D::neumannNormalFlux(const Eigen::MatrixXd&, const int& index) {
  if (index == 1) {
    normalFlux = -1.0;
  } else if (index == 2) {
    normalFlux = 1.0;
  }
  return normalFlux;
}

Eigen::MatrixXd problem2D::neumannFlux(const Eigen::MatrixXd& X) {
  fluxExact = Eigen::MatrixXd::Zero(X.rows(), 2);
  return fluxExact;
}

Eigen::VectorXd problem2D::exactSol(const Eigen::MatrixXd& X) {
  uExact = Eigen::VectorXd::Zero(X.rows());
  return uExact;
}
