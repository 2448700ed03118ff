#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "element/jacobian.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"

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
  /// Computes Xg, the physical point iGauss of the gathered element.
  void point(Eigen::Index iGauss);
  /// Computes Xg, J, Jinv, detJ and measure at point iGauss of the gathered element.
  void pointAndJacobian(Eigen::Index iGauss);
  /// Computes all of the above and dNx at point iGauss of the gathered element.
  void at(Eigen::Index iGauss);
  /// The shape functions at point iGauss, one per local node.
  const double* shapeFunctionsAt(Eigen::Index iGauss) const { return N_.data() + iGauss * n_; }
  /// Their derivatives with respect to xi and eta at point iGauss, node after node: dN_a/dxi
  /// at 2a, dN_a/deta at 2a + 1.
  const double* referenceDerivativesAt(Eigen::Index iGauss) const {
    return dNRef_.data() + 2 * iGauss * n_;
  }

  std::vector<int> Te;   ///< node numbers of the element (0-based rows of mesh.X)
  Eigen::MatrixXd Xe;    ///< nOfNodes x 2: node coordinates (x, y)
  Eigen::MatrixXd Xg;    ///< 1 x 2: the physical point (x, y)
  Eigen::Matrix2d J;     ///< [dx/dxi dy/dxi; dx/deta dy/deta]
  Eigen::Matrix2d Jinv;  ///< inverse of J
  double detJ = 0.0;     ///< determinant of J, with its sign
  double measure = 0.0;  ///< |detJ|: the area factor, whatever the element's orientation
  Eigen::MatrixXd dNx;   ///< 2 x nOfNodes: row 0 dN/dx, row 1 dN/dy of every local node

 private:
  static double packetPairSum(const double* row, const double* column, int n);
  static double sequentialSum(const double* dNRef, const double* column, int n);

  int n_;                      // nodes per element
  std::vector<double> N_;      // shape functions, point after point
  std::vector<double> dNRef_;  // dN/dxi and dN/deta, node after node, point after point
};

// The values are those of the plain algorithm on dynamic matrices, bit for bit: the point as a
// row of N times Xe, J as the reference derivatives times Xe, dN/dx as the 2 x 2 inverse of J
// times the reference derivatives, each sum formed in the order Eigen forms it (the tests
// compare them with Eigen's products). Written out, they skip Eigen's run-time dispatch of
// products of dynamic size, which costs more than the arithmetic on matrices this small.

// sum over a of row[a] * column[a], in the order of Eigen's matrix-vector product kernel with
// two-wide packets, which the plain algorithm's point, a row of N times Xe, goes through: the
// even and the odd terms each summed from zero in a lane of their own, the two lanes added, the
// last term of an odd count added after; the result is added to zero.
inline double GaussPointGeometry::packetPairSum(const double* row, const double* column, int n) {
  double even = 0.0, odd = 0.0;
  int a = 0;
  for (; a + 2 <= n; a += 2) {
    even += row[a] * column[a];
    odd += row[a + 1] * column[a + 1];
  }
  double sum = even + odd;
  for (; a < n; ++a) sum += row[a] * column[a];
  return 0.0 + sum;
}

// sum over a of dNRef(r, a) * Xe(a, j), term after term from the first, as Eigen's
// coefficient-based product of the plain algorithm's J sums it.
inline double GaussPointGeometry::sequentialSum(const double* dNRef, const double* column, int n) {
  double sum = dNRef[0] * column[0];
  for (int a = 1; a < n; ++a) sum += dNRef[2 * a] * column[a];
  return sum;
}

inline void GaussPointGeometry::point(Eigen::Index iGauss) {
  const double* N = shapeFunctionsAt(iGauss);
  const double* x = Xe.data();  // column 0 of Xe
  const double* y = x + n_;     // column 1 of Xe
  Xg(0, 0) = packetPairSum(N, x, n_);
  Xg(0, 1) = packetPairSum(N, y, n_);
}

inline void GaussPointGeometry::pointAndJacobian(Eigen::Index iGauss) {
  point(iGauss);
  const double* dNRef = referenceDerivativesAt(iGauss);
  const double* x = Xe.data();                // column 0 of Xe
  const double* y = x + n_;                   // column 1 of Xe
  J(0, 0) = sequentialSum(dNRef, x, n_);      // dx/dxi
  J(1, 0) = sequentialSum(dNRef + 1, x, n_);  // dx/deta
  J(0, 1) = sequentialSum(dNRef, y, n_);      // dy/dxi
  J(1, 1) = sequentialSum(dNRef + 1, y, n_);  // dy/deta
  detJ = determinantAndInverse(J, Jinv);
  measure = std::abs(detJ);
}

inline void GaussPointGeometry::at(Eigen::Index iGauss) {
  pointAndJacobian(iGauss);
  const double* dNRef = referenceDerivativesAt(iGauss);
  for (int a = 0; a < n_; ++a) {
    dNx(0, a) = Jinv(0, 0) * dNRef[2 * a] + Jinv(0, 1) * dNRef[2 * a + 1];
    dNx(1, a) = Jinv(1, 0) * dNRef[2 * a] + Jinv(1, 1) * dNRef[2 * a + 1];
  }
}
