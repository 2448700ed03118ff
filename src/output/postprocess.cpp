#include "output/postprocess.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "common/runparts.h"
#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "mesh/gausspointgeometry.h"
#include "output/matrixtext.h"
#include "output/resultfile.h"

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

// The element's nodal solution values, in local node order.
void gatherValues(const GaussPointGeometry& geometry, const Eigen::VectorXd& U,
                  Eigen::VectorXd& Ue) {
  for (Index i = 0; i < Ue.rows(); ++i) Ue(i) = U(geometry.Te[i]);
}

}  // namespace

MatrixXd nodalGradientSums(const MatrixXd& Ux, const GaussQuadrature& gaussElem, const Mesh& mesh) {
  GaussPointGeometry geometry(ShapeFunctions(gaussElem), gaussElem.nOfNodes);
  MatrixXd sums = MatrixXd::Zero(mesh.nOfNodes, 3);
  for (Index iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    geometry.gather(mesh, iElem);
    Eigen::RowVector2d integral = Eigen::RowVector2d::Zero();
    double area = 0.0;
    for (Index iGauss = 0; iGauss < gaussElem.nOfGauss; ++iGauss) {
      geometry.pointAndJacobian(iGauss);  // the measure is all it needs
      const double dArea = gaussElem.gaussWeights(iGauss) * geometry.measure;
      integral += dArea * Ux.row(iElem * gaussElem.nOfGauss + iGauss);
      area += dArea;
    }
    for (int node : geometry.Te) {
      sums.block<1, 2>(node, 0) += integral;
      sums(node, 2) += area;
    }
  }
  return sums;
}

MatrixXd nodalGradientsFromSums(const MatrixXd& sums) {
  MatrixXd gradients = sums.leftCols(2);
  for (Index node = 0; node < sums.rows(); ++node) {
    if (sums(node, 2) != 0.0) gradients.row(node) /= sums(node, 2);
  }
  return gradients;
}

namespace {

// The vector written for each node: the gradients at the Gauss points of the elements
// around the node, each weighted by its share of its element's area (quadrature weight
// times |det J|). A gradient that is constant on those elements comes out as it is;
// a node of no element gets (0, 0).
MatrixXd nodalGradients(const MatrixXd& Ux, const GaussQuadrature& gaussElem, const Mesh& mesh) {
  return nodalGradientsFromSums(nodalGradientSums(Ux, gaussElem, mesh));
}

// The writers read one gradient row per Gauss point of every element, and the Gauss points'
// coordinates too unless `gradientsOnly`.
void requireGradientsOfMesh(const postProcess& processedResults, const GaussQuadrature& gaussElem,
                            const Mesh& mesh, bool gradientsOnly = false) {
  const Index nTotalGauss = Index{gaussElem.nOfGauss} * mesh.nOfElements;
  if (processedResults.Ux.rows() != nTotalGauss || processedResults.Ux.cols() != 2 ||
      (!gradientsOnly && processedResults.X_gaussPoints.rows() != nTotalGauss)) {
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

// The geometry at each Gauss point comes from the same helper as the assembly's; the
// output matrices are allocated once at their final size and filled row by row.
postProcess postProcess::computeGradients(const GaussQuadrature& gaussElem,
                                          const ShapeFunctions& shapeFuncElem,
                                          const SystemSolve& poissonSystem,
                                          const Mesh& mesh) const {
  requirePlaneElement(gaussElem);
  const int nOfGauss = gaussElem.nOfGauss;
  postProcess result;
  result.Ux = MatrixXd::Zero(Index{nOfGauss} * mesh.nOfElements, 2);
  result.X_gaussPoints = MatrixXd::Zero(Index{nOfGauss} * mesh.nOfElements, 2);

  GaussPointGeometry geometry(shapeFuncElem, gaussElem.nOfNodes);
  Eigen::VectorXd Ue(gaussElem.nOfNodes);
  Index counter = 0;  // the first row of the current element
  for (Index iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    geometry.gather(mesh, iElem);
    gatherValues(geometry, poissonSystem.U, Ue);
    for (Index iGauss = 0; iGauss < nOfGauss; ++iGauss) {
      const Index rowUx = counter + iGauss;
      geometry.at(iGauss);
      // (sum over a of dN_a/dx u_a, sum over a of dN_a/dy u_a)
      result.Ux.row(rowUx).noalias() = Ue.transpose() * geometry.dNx.transpose();
      result.X_gaussPoints.row(rowUx) = geometry.Xg;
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
  ResultFile foutVTK(path);
  writeVtkMeshSections(foutVTK, gaussElem, mesh);
  writeVtkSolutionSections(foutVTK, poissonSystem, processedResults, gaussElem, mesh);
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
  ResultFile foutDAT(path);
  writeDatMeshSections(foutDAT, gaussElem, mesh);
  writeDatSolutionSections(foutDAT, poissonSystem, processedResults, mesh);
  writeDatGaussPointSection(foutDAT, processedResults.X_gaussPoints);
  foutDAT.commit();
}

void writeVtkMeshSections(TextSink& foutVTK, const GaussQuadrature& gaussElem, const Mesh& mesh,
                          int threads) {
  requirePlaneElement(gaussElem);
  const int cellType = paraviewCellType(gaussElem);
  const int nodesPerElement = gaussElem.nOfNodes;
  const std::string nOfNodes = std::to_string(mesh.nOfNodes);
  const std::string nOfElements = std::to_string(mesh.nOfElements);
  const std::string cellListSize = std::to_string(Index{mesh.nOfElements} * (nodesPerElement + 1));
  foutVTK.write("# vtk DataFile Version 1.0\nRESULTS\nASCII\n\nDATASET UNSTRUCTURED_GRID\n\n");
  foutVTK.write("POINTS " + nOfNodes + " float\n");
  writeMatrixText(foutVTK, withZeroColumn(mesh.X), realDecimals, threads);
  foutVTK.write("\n\nCELLS " + nOfElements + " " + cellListSize + "\n");
  writeMatrixText(foutVTK, vtkCells(mesh, nodesPerElement), wholeDecimals, threads);
  foutVTK.write("\n\nCELL_TYPES " + nOfElements + "\n");
  writeMatrixText(foutVTK, MatrixXd::Constant(1, mesh.nOfElements, cellType), wholeDecimals,
                  threads);
}

void writeVtkSolutionSections(TextSink& foutVTK, const SystemSolve& poissonSystem,
                              const postProcess& processedResults, const GaussQuadrature& gaussElem,
                              const Mesh& mesh) {
  requireGradientsOfMesh(processedResults, gaussElem, mesh, true);
  foutVTK.write("\n\nPOINT_DATA " + std::to_string(mesh.nOfNodes) +
                "\nSCALARS U float\nLOOKUP_TABLE default\n");
  writeMatrixText(foutVTK, poissonSystem.U, realDecimals);
  foutVTK.write("\nVECTORS VELOCITY float\n");
  const MatrixXd vectors = nodalGradients(processedResults.Ux, gaussElem, mesh);
  writeMatrixText(foutVTK, withZeroColumn(vectors), realDecimals);
}

void writeDatMeshSections(TextSink& foutDAT, const GaussQuadrature& gaussElem, const Mesh& mesh,
                          int threads) {
  foutDAT.write("h_min " + fixedText(mesh.meshSize, realDecimals) + "\n");
  foutDAT.write("NODES " + std::to_string(mesh.nOfNodes) + "\n");
  writeMatrixText(foutDAT, mesh.X, realDecimals, threads);
  foutDAT.write("\nNODES_PER_ELEMENT " + std::to_string(gaussElem.nOfNodes));
  foutDAT.write("\nELEMENTS " + std::to_string(mesh.nOfElements) + "\n");
  // The element block numbers nodes from 1.
  writeMatrixText(foutDAT, (mesh.T.array() + 1.0).matrix(), wholeDecimals, threads);
}

void writeDatSolutionSections(TextSink& foutDAT, const SystemSolve& poissonSystem,
                              const postProcess& processedResults, const Mesh& mesh) {
  const std::string nOfNodes = std::to_string(mesh.nOfNodes);
  const std::string nOfGaussRows = std::to_string(processedResults.Ux.rows());
  foutDAT.write("\nNODAL_SOLUTION_U " + nOfNodes + "\n");
  writeMatrixText(foutDAT, poissonSystem.U, realDecimals);
  foutDAT.write("\nVELOCITY_VECTORS_AT_GAUSS_POINTS " + nOfGaussRows + "\n");
  writeMatrixText(foutDAT, processedResults.Ux, realDecimals);
}

void writeDatGaussPointSection(TextSink& foutDAT, const Eigen::MatrixXd& X_gaussPoints) {
  foutDAT.write("\nALL_GAUSS_POINTS " + std::to_string(X_gaussPoints.rows()) + "\n");
  writeMatrixText(foutDAT, X_gaussPoints, realDecimals);
}

namespace {

// Elements whose Gauss points are worth a thread of their own.
constexpr Index elementsPerThread = 1024;

// The Gauss points of elements [first, last) into their rows of `points` (whose row 0 is
// element `bandStart`'s first point), as computeGradients computes them.
void fillGaussPoints(const ShapeFunctions& shape, const GaussQuadrature& gaussElem,
                     const Mesh& mesh, Index bandStart, Index first, Index last, MatrixXd& points) {
  GaussPointGeometry geometry(shape, gaussElem.nOfNodes);
  const Index nOfGauss = gaussElem.nOfGauss;
  for (Index iElem = first; iElem < last; ++iElem) {
    geometry.gather(mesh, iElem);
    for (Index iGauss = 0; iGauss < nOfGauss; ++iGauss) {
      geometry.point(iGauss);
      points.row((iElem - bandStart) * nOfGauss + iGauss) = geometry.Xg;
    }
  }
}

// The Gauss points of elements [first, last), computed on up to `threads` threads, in the
// rows computeGradients gives them.
MatrixXd gaussPointsOf(const ShapeFunctions& shape, const GaussQuadrature& gaussElem,
                       const Mesh& mesh, Index first, Index last, int threads) {
  MatrixXd points((last - first) * gaussElem.nOfGauss, 2);
  const Index parts = std::clamp<Index>((last - first) / elementsPerThread, 1, threads);
  const auto partStart = [&](Index part) { return first + (last - first) * part / parts; };
  runParts(static_cast<int>(parts), [&](int part) {
    fillGaussPoints(shape, gaussElem, mesh, first, partStart(part), partStart(part + 1), points);
  });
  return points;
}

}  // namespace

void writeDatGaussPointSection(TextSink& foutDAT, const GaussQuadrature& gaussElem,
                               const Mesh& mesh, int threads, Eigen::Index elementsPerBand) {
  requirePlaneElement(gaussElem);
  const Index nOfGauss = gaussElem.nOfGauss;
  foutDAT.write("\nALL_GAUSS_POINTS " + std::to_string(nOfGauss * mesh.nOfElements) + "\n");
  const ShapeFunctions shape(gaussElem);
  // The points twice, band by band: once for the width of the whole, once to write them.
  std::size_t width = 0;
  for (Index first = 0; first < mesh.nOfElements; first += elementsPerBand) {
    const Index last = std::min<Index>(first + elementsPerBand, mesh.nOfElements);
    width =
        std::max(width, matrixTextWidth(gaussPointsOf(shape, gaussElem, mesh, first, last, threads),
                                        realDecimals, threads));
  }
  for (Index first = 0; first < mesh.nOfElements; first += elementsPerBand) {
    const Index last = std::min<Index>(first + elementsPerBand, mesh.nOfElements);
    if (first > 0 && nOfGauss > 0) foutDAT.write("\n");
    writeMatrixTextOfWidth(foutDAT, gaussPointsOf(shape, gaussElem, mesh, first, last, threads),
                           realDecimals, width, threads);
  }
}
