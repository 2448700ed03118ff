#pragma once

#include <Eigen/Dense>

#include "element/gaussquadrature.h"

/// Shape functions of one reference element and their reference derivatives,
/// tabulated at the Gauss points of its rule: row g is Gauss point g, column k local node k.
class ShapeFunctions {
 public:
  explicit ShapeFunctions(const GaussQuadrature& gauss);
  virtual ~ShapeFunctions();

  Eigen::MatrixXd N;      ///< nOfGauss x nOfNodes: values
  Eigen::MatrixXd Nxi;    ///< derivatives with respect to xi
  Eigen::MatrixXd Neta;   ///< derivatives with respect to eta (zero in 1D)
  Eigen::MatrixXd Nzeta;  ///< derivatives with respect to zeta (zero in 1D and 2D)
};
