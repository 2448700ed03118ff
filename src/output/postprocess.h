#pragma once

#include <Eigen/Dense>
#include <string>

#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "output/matrixtext.h"
#include "system/systemsolve.h"

/// Post-processed results: the solution gradient and the physical coordinates at
/// every Gauss point (rows element-major), and the two result files.
class postProcess {
 public:
  Eigen::MatrixXd Ux;             ///< nTotalGauss x 2: (du/dx, du/dy) per Gauss point
  Eigen::MatrixXd X_gaussPoints;  ///< nTotalGauss x 2: (x, y) per Gauss point

  /// Evaluates the gradient of the nodal solution U and the physical coordinates at every
  /// Gauss point of every element; row iElem * nOfGauss + iGauss holds Gauss point iGauss
  /// of element iElem.
  postProcess computeGradients(const GaussQuadrature& gaussElem,
                               const ShapeFunctions& shapeFuncElem,
                               const SystemSolve& poissonSystem, const Mesh& mesh) const;
  /// Writes vtkFiles/Dalo<config>/Results<config>_Mesh<H>.vtk (legacy VTK, ASCII): the mesh,
  /// U and, per node, the area-weighted mean of the gradients at the Gauss points around it.
  void createVTKfile(const SystemSolve& poissonSystem, const postProcess& processedResults,
                     const GaussQuadrature& gaussElem, const Mesh& mesh) const;
  /// Writes Matlab_Postprocessing/Dalo<config>/Results<config>_Mesh<H>.dat: the mesh, U, and
  /// the gradient and coordinates of every Gauss point. Both writers replace a result file
  /// whole or not at all and throw RunError when it cannot be written.
  void createDATfile(const SystemSolve& poissonSystem, const postProcess& processedResults,
                     const GaussQuadrature& gaussElem, const Mesh& mesh) const;
  /// The two writers with the result file given by its path.
  void createVTKfile(const SystemSolve& poissonSystem, const postProcess& processedResults,
                     const GaussQuadrature& gaussElem, const Mesh& mesh,
                     const std::string& path) const;
  void createDATfile(const SystemSolve& poissonSystem, const postProcess& processedResults,
                     const GaussQuadrature& gaussElem, const Mesh& mesh,
                     const std::string& path) const;
};

/// Per node, what its gradient in the VTK file is made of: the integrals of du/dx and
/// du/dy over the elements around it and their area, as columns (Ux holds the gradients
/// at the Gauss points, as computeGradients gives them). Sums of a mesh's pieces add up
/// to the sums of the whole mesh.
Eigen::MatrixXd nodalGradientSums(const Eigen::MatrixXd& Ux, const GaussQuadrature& gaussElem,
                                  const Mesh& mesh);
/// The nodal gradients of such sums: the integrals divided by the area, (0, 0) where the
/// area is 0 (a node of no element).
Eigen::MatrixXd nodalGradientsFromSums(const Eigen::MatrixXd& sums);

/// The two result files in sections: those that hold only the mesh, which may be written
/// before the solution is known, and those of the solution. The text a create... function
/// writes is its file's mesh sections, then its solution sections, then, for the data
/// file, its Gauss point section. Those that need only the mesh format on `threads`
/// threads (writeMatrixText).
void writeVtkMeshSections(TextSink& foutVTK, const GaussQuadrature& gaussElem, const Mesh& mesh,
                          int threads = defaultTextThreads());
void writeVtkSolutionSections(TextSink& foutVTK, const SystemSolve& poissonSystem,
                              const postProcess& processedResults, const GaussQuadrature& gaussElem,
                              const Mesh& mesh);
void writeDatMeshSections(TextSink& foutDAT, const GaussQuadrature& gaussElem, const Mesh& mesh,
                          int threads = defaultTextThreads());
void writeDatSolutionSections(TextSink& foutDAT, const SystemSolve& poissonSystem,
                              const postProcess& processedResults, const Mesh& mesh);
/// The Gauss point section of the data file: the given coordinates, or those of the
/// mesh's Gauss points, computed as computeGradients computes them, `elementsPerBand`
/// elements at a time (by default a few megabytes of points, so that a large mesh's are
/// never held at once).
void writeDatGaussPointSection(TextSink& foutDAT, const Eigen::MatrixXd& X_gaussPoints);
void writeDatGaussPointSection(TextSink& foutDAT, const GaussQuadrature& gaussElem,
                               const Mesh& mesh, int threads = defaultTextThreads(),
                               Eigen::Index elementsPerBand = Eigen::Index{1} << 16);
