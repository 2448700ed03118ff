#pragma once

#include <Eigen/Dense>

#include "gaussquadrature.h"
#include "mesh.h"
#include "shapefunctions.h"
#include "systemsolve.h"

/// Post-processed results: the solution gradient and the physical coordinates at
/// every Gauss point (rows element-major), and the two result files.
class postProcess {
 public:
  Eigen::MatrixXd Ux;             ///< nTotalGauss x 2: (du/dx, du/dy) per Gauss point
  Eigen::MatrixXd X_gaussPoints;  ///< nTotalGauss x 2: (x, y) per Gauss point

  postProcess computeGradients(const GaussQuadrature& gaussElem,
                               const ShapeFunctions& shapeFuncElem,
                               const SystemSolve& poissonSystem, const Mesh& mesh) const;
  /// Writes vtkFiles/Dalo<config>/Results<config>_Mesh<H>.vtk (legacy VTK, ASCII).
  void createVTKfile(const SystemSolve& poissonSystem, const postProcess& processedResults,
                     const GaussQuadrature& gaussElem, const Mesh& mesh) const;
  /// Writes Matlab_Postprocessing/Dalo<config>/Results<config>_Mesh<H>.dat.
  void createDATfile(const SystemSolve& poissonSystem, const postProcess& processedResults,
                     const GaussQuadrature& gaussElem, const Mesh& mesh) const;
};
