#include "mesh/facegeometry.h"

#include <cmath>

FaceGeometry::FaceGeometry(const ShapeFunctions& shape, int nOfNodes)
    : Tf(nOfNodes), Xf(nOfNodes, 2), Xg(1, 2), shape_(shape), J_(1, 2) {}

void FaceGeometry::gather(const Mesh& mesh, Eigen::Index iFace) { gather(mesh, mesh.NBC, iFace); }

// Node numbers are stored in the face tables as whole doubles; truncation gives the row of X.
void FaceGeometry::gather(const Mesh& mesh, const Eigen::MatrixXd& faces, Eigen::Index iFace) {
  const int n = static_cast<int>(Tf.size());
  for (int i = 0; i < n; ++i) {
    Tf[i] = static_cast<int>(faces(iFace, i));
    Xf(i, 0) = mesh.X(Tf[i], 0);
    Xf(i, 1) = mesh.X(Tf[i], 1);
  }
  fluxIndex = static_cast<int>(faces(iFace, n));
}

void FaceGeometry::at(Eigen::Index iGauss) {
  Xg.noalias() = shape_.N.row(iGauss) * Xf;
  J_.noalias() = shape_.Nxi.row(iGauss) * Xf;
  length = std::sqrt(J_(0, 0) * J_(0, 0) + J_(0, 1) * J_(0, 1));
}
