#include "postprocess.h"

#include <cmath>
#include <string>
#include <vector>

#include "configname.h"
#include "elementcatalogue.h"
#include "jacobian.h"
#include "matrixtext.h"
#include "resultfile.h"
#include "runerror.h"

namespace {

using Eigen::Index;
using Eigen::MatrixXd;

// Real values are written with 13 decimals; node numbers and cell type codes with none.
const int realDecimals = 13;
const int wholeDecimals = 0;

// The gradient is two-dimensional: only Nxi and Neta enter the Jacobian.
void requirePlaneElement(const GaussQuadrature& gaussElem) {
  if (gaussElem.nsd != 2 || gaussElem.nOfNodes < 1) {
    throw RunError("post-processing needs a two-dimensional element, not " +
                   std::to_string(gaussElem.nOfNodes) + " nodes in dimension " +
                   std::to_string(gaussElem.nsd));
  }
}

// The reference derivatives at each Gauss point: row 0 with respect to xi, row 1 to eta.
std::vector<MatrixXd> referenceDerivatives(const ShapeFunctions& shapeFuncElem) {
  std::vector<MatrixXd> dNRefAt;
  for (Index iGauss = 0; iGauss < shapeFuncElem.Nxi.rows(); ++iGauss) {
    MatrixXd dNRef(2, shapeFuncElem.Nxi.cols());
    dNRef.row(0) = shapeFuncElem.Nxi.row(iGauss);
    dNRef.row(1) = shapeFuncElem.Neta.row(iGauss);
    dNRefAt.push_back(dNRef);
  }
  return dNRefAt;
}

// Node numbers are stored in T as whole doubles; truncation gives the row of X.
Index nodeOf(const Mesh& mesh, Index iElem, Index i) {
  return static_cast<Index>(mesh.T(iElem, i));
}

void gatherCoordinates(const Mesh& mesh, Index iElem, MatrixXd& Xe) {
  for (Index i = 0; i < Xe.rows(); ++i) Xe.row(i) = mesh.X.row(nodeOf(mesh, iElem, i)).head(2);
}

void gatherValues(const Mesh& mesh, const Eigen::VectorXd& U, Index iElem, Eigen::VectorXd& Ue) {
  for (Index i = 0; i < Ue.rows(); ++i) Ue(i) = U(nodeOf(mesh, iElem, i));
}

// The vector written for each node: the gradients at the Gauss points of the elements
// around the node, each weighted by its share of its element's area (quadrature weight
// times |det J|). A gradient that is constant on those elements comes out as it is;
// a node of no element gets (0, 0).
MatrixXd nodalGradients(const MatrixXd& Ux, const GaussQuadrature& gaussElem, const Mesh& mesh) {
  const std::vector<MatrixXd> dNRefAt = referenceDerivatives(ShapeFunctions(gaussElem));
  MatrixXd sums = MatrixXd::Zero(mesh.nOfNodes, 2);
  Eigen::VectorXd areas = Eigen::VectorXd::Zero(mesh.nOfNodes);
  MatrixXd Xe(gaussElem.nOfNodes, 2);
  Eigen::Matrix2d J;
  for (Index iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    gatherCoordinates(mesh, iElem, Xe);
    Eigen::RowVector2d integral = Eigen::RowVector2d::Zero();
    double area = 0.0;
    for (Index iGauss = 0; iGauss < gaussElem.nOfGauss; ++iGauss) {
      J.noalias() = dNRefAt[iGauss] * Xe;
      const double dArea = gaussElem.gaussWeights(iGauss) * std::abs(J.determinant());
      integral += dArea * Ux.row(iElem * gaussElem.nOfGauss + iGauss);
      area += dArea;
    }
    for (Index i = 0; i < Xe.rows(); ++i) {
      sums.row(nodeOf(mesh, iElem, i)) += integral;
      areas(nodeOf(mesh, iElem, i)) += area;
    }
  }
  for (Index node = 0; node < mesh.nOfNodes; ++node) {
    if (areas(node) != 0.0) sums.row(node) /= areas(node);
  }
  return sums;
}

// The writers read one gradient row per Gauss point of every element.
void requireGradientsOfMesh(const postProcess& processedResults, const GaussQuadrature& gaussElem,
                            const Mesh& mesh) {
  const Index nTotalGauss = Index{gaussElem.nOfGauss} * mesh.nOfElements;
  if (processedResults.Ux.rows() != nTotalGauss || processedResults.Ux.cols() != 2 ||
      processedResults.X_gaussPoints.rows() != nTotalGauss) {
    throw RunError("the gradients hold " + std::to_string(processedResults.Ux.rows()) +
                   " Gauss points, the mesh has " + std::to_string(nTotalGauss));
  }
}

// `matrix` with a column of zeros appended: the z coordinate or component.
MatrixXd withZeroColumn(const MatrixXd& matrix) {
  MatrixXd result = MatrixXd::Zero(matrix.rows(), matrix.cols() + 1);
  result.leftCols(matrix.cols()) = matrix;
  return result;
}

// The legacy VTK cell type of the element.
int paraviewCellType(const GaussQuadrature& gaussElem) {
  const ElementKind* element = findElement(gaussElem.elementType, gaussElem.elementDegree);
  if (element == nullptr) {
    throw RunError("no VTK cell type for element type " + std::to_string(gaussElem.elementType) +
                   " of degree " + std::to_string(gaussElem.elementDegree));
  }
  return element->vtkCellType;
}

// The cells block: the number of nodes of each element, then its 0-based node numbers.
MatrixXd vtkCells(const Mesh& mesh, int nodesPerElement) {
  MatrixXd t(mesh.T.rows(), mesh.T.cols() + 1);
  t.col(0).setConstant(nodesPerElement);
  t.rightCols(mesh.T.cols()) = mesh.T;
  return t;
}

// <folder>/Dalo<config>/Results<config>_Mesh<level><extension>, below the working directory.
std::string resultPath(const std::string& folder, const GaussQuadrature& gaussElem,
                       const Mesh& mesh, const std::string& extension) {
  const std::string config =
      configurationName(gaussElem.nsd, gaussElem.elementType, gaussElem.elementDegree);
  return resultFilePath("", folder, config, "Mesh" + std::to_string(mesh.meshRefinement),
                        extension);
}

}  // namespace

// The work arrays are dynamic matrices, as in the plain form of the algorithm, so that
// every product sums its terms in the same order; they are sized once and the products
// are written into them (noalias), so the loops allocate nothing.
postProcess postProcess::computeGradients(const GaussQuadrature& gaussElem,
                                          const ShapeFunctions& shapeFuncElem,
                                          const SystemSolve& poissonSystem,
                                          const Mesh& mesh) const {
  requirePlaneElement(gaussElem);
  const int nOfGauss = gaussElem.nOfGauss;
  const int k = gaussElem.nOfNodes;
  const std::vector<MatrixXd> dNRefAt = referenceDerivatives(shapeFuncElem);
  postProcess result;
  result.Ux = MatrixXd::Zero(Index{nOfGauss} * mesh.nOfElements, 2);
  result.X_gaussPoints = MatrixXd::Zero(Index{nOfGauss} * mesh.nOfElements, 2);

  Eigen::VectorXd Ue(k);
  MatrixXd Xe(k, 2), Xg(1, 2), dNx(2, k);
  Eigen::Matrix2d J, invJ;
  Index counter = 0;  // the first row of the current element
  for (Index iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    gatherCoordinates(mesh, iElem, Xe);
    gatherValues(mesh, poissonSystem.U, iElem, Ue);
    for (Index iGauss = 0; iGauss < nOfGauss; ++iGauss) {
      const Index rowUx = counter + iGauss;
      const MatrixXd& dNRef = dNRefAt[iGauss];
      Xg.noalias() = shapeFuncElem.N.row(iGauss) * Xe;
      // Row 0 of J is (dx/dxi, dy/dxi), row 1 is (dx/deta, dy/deta).
      J.noalias() = dNRef * Xe;
      determinantAndInverse(J, invJ);
      // Row 0 of dNx holds dN/dx of every local node, row 1 dN/dy.
      dNx.noalias() = invJ * dNRef;
      result.Ux.row(rowUx).noalias() = Ue.transpose() * dNx.transpose();
      result.X_gaussPoints.row(rowUx) = Xg;
    }
    counter += nOfGauss;
  }
  return result;
}

void postProcess::createVTKfile(const SystemSolve& poissonSystem,
                                const postProcess& processedResults,
                                const GaussQuadrature& gaussElem, const Mesh& mesh) const {
  createVTKfile(poissonSystem, processedResults, gaussElem, mesh,
                resultPath("vtkFiles", gaussElem, mesh, ".vtk"));
}

void postProcess::createVTKfile(const SystemSolve& poissonSystem,
                                const postProcess& processedResults,
                                const GaussQuadrature& gaussElem, const Mesh& mesh,
                                const std::string& path) const {
  requirePlaneElement(gaussElem);
  requireGradientsOfMesh(processedResults, gaussElem, mesh);
  const int cellType = paraviewCellType(gaussElem);
  const int nodesPerElement = gaussElem.nOfNodes;
  const std::string nOfNodes = std::to_string(mesh.nOfNodes);
  const std::string nOfElements = std::to_string(mesh.nOfElements);
  const std::string cellListSize = std::to_string(Index{mesh.nOfElements} * (nodesPerElement + 1));

  ResultFile foutVTK(path);
  foutVTK.write("# vtk DataFile Version 1.0\nRESULTS\nASCII\n\nDATASET UNSTRUCTURED_GRID\n\n");
  foutVTK.write("POINTS " + nOfNodes + " float\n");
  writeMatrixText(foutVTK, withZeroColumn(mesh.X), realDecimals);
  foutVTK.write("\n\nCELLS " + nOfElements + " " + cellListSize + "\n");
  writeMatrixText(foutVTK, vtkCells(mesh, nodesPerElement), wholeDecimals);
  foutVTK.write("\n\nCELL_TYPES " + nOfElements + "\n");
  writeMatrixText(foutVTK, MatrixXd::Constant(1, mesh.nOfElements, cellType), wholeDecimals);
  foutVTK.write("\n\nPOINT_DATA " + nOfNodes + "\nSCALARS U float\nLOOKUP_TABLE default\n");
  writeMatrixText(foutVTK, poissonSystem.U, realDecimals);
  foutVTK.write("\nVECTORS VELOCITY float\n");
  const MatrixXd vectors = nodalGradients(processedResults.Ux, gaussElem, mesh);
  writeMatrixText(foutVTK, withZeroColumn(vectors), realDecimals);
  foutVTK.commit();
}

void postProcess::createDATfile(const SystemSolve& poissonSystem,
                                const postProcess& processedResults,
                                const GaussQuadrature& gaussElem, const Mesh& mesh) const {
  createDATfile(poissonSystem, processedResults, gaussElem, mesh,
                resultPath("Matlab_Postprocessing", gaussElem, mesh, ".dat"));
}

void postProcess::createDATfile(const SystemSolve& poissonSystem,
                                const postProcess& processedResults,
                                const GaussQuadrature& gaussElem, const Mesh& mesh,
                                const std::string& path) const {
  const std::string nOfNodes = std::to_string(mesh.nOfNodes);
  const std::string nOfGaussRows = std::to_string(processedResults.Ux.rows());
  const std::string nOfGaussPoints = std::to_string(processedResults.X_gaussPoints.rows());

  ResultFile foutDAT(path);
  foutDAT.write("h_min " + fixedText(mesh.meshSize, realDecimals) + "\n");
  foutDAT.write("NODES " + nOfNodes + "\n");
  writeMatrixText(foutDAT, mesh.X, realDecimals);
  foutDAT.write("\nNODES_PER_ELEMENT " + std::to_string(gaussElem.nOfNodes));
  foutDAT.write("\nELEMENTS " + std::to_string(mesh.nOfElements) + "\n");
  // The element block numbers nodes from 1.
  writeMatrixText(foutDAT, (mesh.T.array() + 1.0).matrix(), wholeDecimals);
  foutDAT.write("\nNODAL_SOLUTION_U " + nOfNodes + "\n");
  writeMatrixText(foutDAT, poissonSystem.U, realDecimals);
  foutDAT.write("\nVELOCITY_VECTORS_AT_GAUSS_POINTS " + nOfGaussRows + "\n");
  writeMatrixText(foutDAT, processedResults.Ux, realDecimals);
  foutDAT.write("\nALL_GAUSS_POINTS " + nOfGaussPoints + "\n");
  writeMatrixText(foutDAT, processedResults.X_gaussPoints, realDecimals);
  foutDAT.commit();
}
