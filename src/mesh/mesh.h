#pragma once

#include <Eigen/Dense>
#include <string>

#include "element/gaussquadrature.h"

/// A mesh with its boundary data: nodes, elements, the Neumann faces (of the sides x = 0
/// and x = 1 for the unit square), the Dirichlet nodes (the node at the origin for the
/// unit square) and the Robin faces (none for the unit square). Node numbers stored in
/// T, NBC, DBC and RBC are 0-based rows of X, held as whole-valued doubles.
class Mesh {
 public:
  int nOfNodes = 0;
  int nOfElements = 0;
  int nOfNeumannFaces = 0;
  int nOfDirchletNodes = 0;
  int nOfRobinFaces = 0;
  int meshRefinement = 0;
  double meshSize = 0.0;  ///< length of the shortest element edge (corner to corner)
  Eigen::MatrixXd X;      ///< nOfNodes x 2: node coordinates (x, y)
  Eigen::MatrixXd T;      ///< nOfElements x nodes per element: connectivity
  Eigen::MatrixXd NBC;    ///< Neumann faces: face nodes, then side index (1: x = 0, 2: x = 1)
  Eigen::MatrixXd DBC;    ///< Dirichlet nodes: (node, prescribed value)
  Eigen::MatrixXd RBC;    ///< Robin faces: face nodes, then Robin index (1-based)

  /// Reads MeshData/Dalo<config>/Mesh<H>/{Node,Element}<config>.dat below the working
  /// directory, checks that they make a mesh of the unit square and derives the boundary
  /// data (see findUnitSquareBoundary). Throws RunError on a bad or missing file or mesh.
  Mesh loadMeshData(const int& NSD, const int& elemType, const int& elemDegree, const int& H,
                    const GaussQuadrature& gaussElem) const;
  /// The same from the node file and element file at the given paths; H is kept as
  /// meshRefinement.
  Mesh loadMeshData(const std::string& nodePath, const std::string& elementPath, const int& H,
                    const GaussQuadrature& gaussElem) const;
};

/// The node coordinates X and the connectivity T (0-based) of a node file and an element
/// file with nodesPerElement node numbers per element line, with their counts; nothing
/// else is derived or checked beyond the files' syntax and the node number range. Throws
/// RunError naming the file and the line.
Mesh readMeshFiles(const std::string& nodeFileName, const std::string& elemFileName,
                   int nodesPerElement);

/// The number of node numbers on the first element line of an element file (its second
/// line), or 0 when the file cannot be read that far; the file's own reader reports why.
int nodesPerElementLine(const std::string& elemFileName);
