#pragma once

#include <Eigen/Dense>
#include <vector>

#include "element/shapefunctions.h"
#include "mesh/mesh.h"

/// The geometry of one Neumann face at the points of a face rule: `gather` reads the face's
/// node numbers and coordinates (a row of mesh.NBC), `at` computes the physical point and the
/// length factor |dx/dxi| there. The Neumann load and the load-balance bound both take their
/// face geometry from here. The work arrays are sized once: the calls allocate nothing.
class FaceGeometry {
 public:
  /// For the face of `nOfNodes` nodes whose shape functions are tabulated in `shape`, one
  /// row per point.
  FaceGeometry(const ShapeFunctions& shape, int nOfNodes);

  /// Reads the node numbers and coordinates of Neumann face iFace and its flux index.
  void gather(const Mesh& mesh, Eigen::Index iFace);
  /// The same for row iFace of another face table of the mesh (RBC: the Robin faces,
  /// whose last column, the Robin index, goes to fluxIndex).
  void gather(const Mesh& mesh, const Eigen::MatrixXd& faces, Eigen::Index iFace);
  /// Computes Xg and length at point iGauss of the gathered face.
  void at(Eigen::Index iGauss);

  std::vector<int> Tf;  ///< node numbers of the face (0-based rows of mesh.X)
  Eigen::MatrixXd Xf;   ///< nOfNodes x 2: node coordinates (x, y)
  int fluxIndex = 0;    ///< which condition the face carries (the last column of its table)
  Eigen::MatrixXd Xg;   ///< 1 x 2: the physical point (x, y)
  double length = 0.0;  ///< |dx/dxi|: the length factor, whatever the face's direction

 private:
  const ShapeFunctions& shape_;
  Eigen::MatrixXd J_;  // 1 x 2: the tangent [dx/dxi, dy/dxi]
};
