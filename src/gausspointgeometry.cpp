#include "gausspointgeometry.h"

#include <cmath>

#include "jacobian.h"

namespace {

// sum over a of row[a] * column[a], in the order of Eigen's matrix-vector product kernel with
// two-wide packets, which the plain algorithm's point, a row of N times Xe, goes through: the
// even and the odd terms each summed from zero in a lane of their own, the two lanes added, the
// last term of an odd count added after; the result is added to zero.
double packetPairSum(const double* row, const double* column, int n) {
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
double sequentialSum(const double* dNRef, const double* column, int n) {
  double sum = dNRef[0] * column[0];
  for (int a = 1; a < n; ++a) sum += dNRef[2 * a] * column[a];
  return sum;
}

}  // namespace

// The values are those of the plain algorithm on dynamic matrices, bit for bit: the point as a
// row of N times Xe, J as the reference derivatives times Xe, dN/dx as the inverse of J times
// the reference derivatives, each sum formed in the order Eigen forms it (the tests compare
// them with Eigen's products). Written out, they skip Eigen's run-time dispatch of products
// of dynamic size, which costs more than the arithmetic on matrices this small.
GaussPointGeometry::GaussPointGeometry(const ShapeFunctions& shape, int nOfNodes)
    : Te(nOfNodes), Xe(nOfNodes, 2), Xg(1, 2), dNx(2, nOfNodes) {
  for (Eigen::Index iGauss = 0; iGauss < shape.N.rows(); ++iGauss) {
    NAt.emplace_back(shape.N.row(iGauss).head(nOfNodes));
    Eigen::MatrixXd dNRef(2, nOfNodes);
    dNRef.row(0) = shape.Nxi.row(iGauss).head(nOfNodes);
    dNRef.row(1) = shape.Neta.row(iGauss).head(nOfNodes);
    dNRefAt.push_back(dNRef);
  }
}

// Node numbers are stored in T as whole doubles; truncation gives the row of X.
void GaussPointGeometry::gather(const Mesh& mesh, Eigen::Index iElem) {
  for (Eigen::Index i = 0; i < Xe.rows(); ++i) {
    Te[i] = static_cast<int>(mesh.T(iElem, i));
    Xe(i, 0) = mesh.X(Te[i], 0);
    Xe(i, 1) = mesh.X(Te[i], 1);
  }
}

void GaussPointGeometry::at(Eigen::Index iGauss) {
  const int n = static_cast<int>(Xe.rows());
  const double* N = NAt[iGauss].data();
  const double* dNRef = dNRefAt[iGauss].data();  // column-major: dN/dxi, dN/deta of node a
  const double* x = Xe.data();                   // column 0 of Xe
  const double* y = x + n;                       // column 1 of Xe
  Xg(0, 0) = packetPairSum(N, x, n);
  Xg(0, 1) = packetPairSum(N, y, n);
  J(0, 0) = sequentialSum(dNRef, x, n);      // dx/dxi
  J(1, 0) = sequentialSum(dNRef + 1, x, n);  // dx/deta
  J(0, 1) = sequentialSum(dNRef, y, n);      // dy/dxi
  J(1, 1) = sequentialSum(dNRef + 1, y, n);  // dy/deta
  detJ = determinantAndInverse(J, Jinv);
  measure = std::abs(detJ);
  for (int a = 0; a < n; ++a) {
    dNx(0, a) = Jinv(0, 0) * dNRef[2 * a] + Jinv(0, 1) * dNRef[2 * a + 1];
    dNx(1, a) = Jinv(1, 0) * dNRef[2 * a] + Jinv(1, 1) * dNRef[2 * a + 1];
  }
}
