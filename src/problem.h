#pragma once

#include <Eigen/Dense>

/// Data of the model problem div(k grad u) = s: k = 1, s = 0, normal flux -1 on the
/// side x = 0 and +1 on the side x = 1; its exact solution is u = x. Each query
/// stores its answer in the object and returns it. Points are rows (x, y) of X.
class problem2D {
 public:
  double k = 0.0;             ///< conductivity at the last queried point
  double source = 0.0;        ///< volume source at the last queried point
  double normalFlux = 0.0;    ///< normal flux of the last flux index 1 or 2 queried
  Eigen::MatrixXd fluxExact;  ///< exact flux (x, y) per point of the last query
  Eigen::VectorXd uExact;     ///< exact solution per point of the last query

  double materialProperties(const Eigen::MatrixXd& X);
  double sourceTerm(const Eigen::MatrixXd& X);
  /// index 1: side x = 0 (-1.0); index 2: side x = 1 (+1.0); other indices keep the last value.
  double neumannNormalFlux(const Eigen::MatrixXd& X, const int& index);
  Eigen::MatrixXd neumannFlux(const Eigen::MatrixXd& X);
  Eigen::VectorXd exactSol(const Eigen::MatrixXd& X);
};
