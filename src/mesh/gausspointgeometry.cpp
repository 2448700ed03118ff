#include "mesh/gausspointgeometry.h"

GaussPointGeometry::GaussPointGeometry(const ShapeFunctions& shape, int nOfNodes)
    : Te(nOfNodes), Xe(nOfNodes, 2), Xg(1, 2), dNx(2, nOfNodes), n_(nOfNodes) {
  for (Eigen::Index iGauss = 0; iGauss < shape.N.rows(); ++iGauss) {
    for (int a = 0; a < nOfNodes; ++a) {
      N_.push_back(shape.N(iGauss, a));
      dNRef_.push_back(shape.Nxi(iGauss, a));
      dNRef_.push_back(shape.Neta(iGauss, a));
    }
  }
}

// Node numbers are stored in T as whole doubles; truncation gives the row of X.
void GaussPointGeometry::gather(const Mesh& mesh, Eigen::Index iElem) {
  for (int i = 0; i < n_; ++i) {
    Te[i] = static_cast<int>(mesh.T(iElem, i));
    Xe(i, 0) = mesh.X(Te[i], 0);
    Xe(i, 1) = mesh.X(Te[i], 1);
  }
}
