#include "element/gausslegendre.h"

#include <Eigen/Eigenvalues>
#include <string>

#include "common/runerror.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// The n Gauss-Legendre points on [-1, 1], increasing, and their weights (Golub-Welsch): the
// points are the eigenvalues of the symmetric tridiagonal matrix of the Legendre recurrence,
// the weights 2 times the squared first components of its unit eigenvectors.
void gaussLegendre(int n, VectorXd& points, VectorXd& weights) {
  MatrixXd jacobi = MatrixXd::Zero(n, n);
  for (int k = 1; k < n; ++k) {
    jacobi(k, k - 1) = jacobi(k - 1, k) = k / std::sqrt(4.0 * k * k - 1.0);
  }
  const Eigen::SelfAdjointEigenSolver<MatrixXd> solver(jacobi);
  points = solver.eigenvalues();
  weights = 2.0 * solver.eigenvectors().row(0).transpose().array().square();
}

// Stores the rule given as points (one row each, reference coordinates) and weights.
void store(GaussQuadrature& rule, const MatrixXd& points, const VectorXd& weights) {
  rule.nOfGauss = static_cast<int>(points.rows());
  rule.gaussPoints = points;
  rule.gaussWeights = weights;
}

void line(GaussQuadrature& rule, const VectorXd& t, const VectorXd& w) { store(rule, t, w); }

void quadrilateral(GaussQuadrature& rule, const VectorXd& t, const VectorXd& w) {
  const Eigen::Index n = t.size();
  MatrixXd points(n * n, 2);
  VectorXd weights(n * n);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) {
      points.row(i * n + j) << t(i), t(j);
      weights(i * n + j) = w(i) * w(j);
    }
  }
  store(rule, points, weights);
}

// The unit square (a, b) maps onto the triangle (0, 0), (1, 0), (0, 1) by xi = a (1 - b),
// eta = b, whose Jacobian is 1 - b.
void triangle(GaussQuadrature& rule, const VectorXd& t, const VectorXd& w) {
  const Eigen::Index n = t.size();
  MatrixXd points(n * n, 2);
  VectorXd weights(n * n);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) {
      const double a = 0.5 * (t(i) + 1.0), b = 0.5 * (t(j) + 1.0);
      points.row(i * n + j) << a * (1.0 - b), b;
      weights(i * n + j) = 0.25 * w(i) * w(j) * (1.0 - b);
    }
  }
  store(rule, points, weights);
}

}  // namespace

GaussQuadrature gaussLegendreRule(const GaussQuadrature& element, int n) {
  VectorXd t, w;
  gaussLegendre(n, t, w);
  GaussQuadrature rule = element;
  if (element.nsd == 1) {
    line(rule, t, w);
  } else if (element.nsd == 2 && element.elementType == 0) {
    quadrilateral(rule, t, w);
  } else if (element.nsd == 2 && element.elementType == 1) {
    triangle(rule, t, w);
  } else {
    throw RunError("no Gauss-Legendre rule for element type " +
                   std::to_string(element.elementType) + " in dimension " +
                   std::to_string(element.nsd));
  }
  return rule;
}
