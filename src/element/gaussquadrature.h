#pragma once

#include <Eigen/Dense>

/// One reference element: its configuration codes, its Gauss rule and the reference
/// coordinates of its nodes. Everything is built by the constructor.
class GaussQuadrature {
 public:
  /// Builds the rule of (spatial dimension, element type 0 = quadrilateral / 1 = triangle,
  /// degree 1 = linear / 2 = quadratic). An unsupported configuration prints one line
  /// on standard output and leaves the tables empty with both counts 0.
  GaussQuadrature(const int& NSD, const int& elemType, const int& elemDegree);
  virtual ~GaussQuadrature();

  int nsd;                       ///< spatial dimension: 1, 2 or 3
  int elementType;               ///< 0 = quadrilateral (hexahedron), 1 = triangle (tetrahedron)
  int elementDegree;             ///< 1 = linear, 2 = quadratic
  int nOfGauss = 0;              ///< number of Gauss points
  int nOfNodes = 0;              ///< number of local nodes
  Eigen::MatrixXd gaussPoints;   ///< nOfGauss x nsd: reference coordinates of each Gauss point
  Eigen::MatrixXd coordinates;   ///< nOfNodes x nsd: reference coordinates of each local node
  Eigen::VectorXd gaussWeights;  ///< nOfGauss: weight of each Gauss point
};
