#pragma once

#include <Eigen/Dense>
#include <vector>

#include "mesh.h"
#include "shapefunctions.h"

/// The geometry of one element at the points of a rule. `gather` reads the element's node
/// numbers and coordinates; `at` then computes, at one point, the physical point, the
/// Jacobian of the reference-to-physical map, its determinant and inverse, and the
/// derivatives of the shape functions with respect to x and y. Assembly, gradients, nodal
/// gradients and error norms all take their geometry from here, so each sees the same values
/// to the last bit. The work arrays are sized once: the calls allocate nothing.
class GaussPointGeometry {
 public:
  /// For the element of `nOfNodes` nodes whose shape functions are tabulated in `shape`,
  /// one row per point.
  GaussPointGeometry(const ShapeFunctions& shape, int nOfNodes);

  /// Reads node numbers and coordinates of element iElem (row iElem of mesh.T).
  void gather(const Mesh& mesh, Eigen::Index iElem);
  /// Computes Xg, J, Jinv, detJ, measure and dNx at point iGauss of the gathered element.
  void at(Eigen::Index iGauss);

  std::vector<int> Te;   ///< node numbers of the element (0-based rows of mesh.X)
  Eigen::MatrixXd Xe;    ///< nOfNodes x 2: node coordinates (x, y)
  Eigen::MatrixXd Xg;    ///< 1 x 2: the physical point (x, y)
  Eigen::Matrix2d J;     ///< [dx/dxi dy/dxi; dx/deta dy/deta]
  Eigen::Matrix2d Jinv;  ///< inverse of J
  double detJ = 0.0;     ///< determinant of J, with its sign
  double measure = 0.0;  ///< |detJ|: the area factor, whatever the element's orientation
  Eigen::MatrixXd dNx;   ///< 2 x nOfNodes: row 0 dN/dx, row 1 dN/dy of every local node

 private:
  std::vector<Eigen::RowVectorXd> NAt;   // shape functions at each point
  std::vector<Eigen::MatrixXd> dNRefAt;  // rows dN/dxi and dN/deta at each point
};
