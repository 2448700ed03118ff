#include "gausspointgeometry.h"

#include <cmath>

#include "jacobian.h"

// The products are those of the plain algorithm on dynamic matrices (the point as a row of N
// times Xe, J as the reference derivatives times Xe, dN/dx as the inverse of J times the
// reference derivatives), so every sum is formed in the same order and gives the same bits.
// The rows of the tables are copied once per point into contiguous storage.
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
  const Eigen::MatrixXd& dNRef = dNRefAt[iGauss];
  Xg.noalias() = NAt[iGauss] * Xe;
  J.noalias() = dNRef * Xe;
  detJ = determinantAndInverse(J, Jinv);
  measure = std::abs(detJ);
  dNx.noalias() = Jinv * dNRef;
}
