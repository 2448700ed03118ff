#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

/// One piece of a result for VTK's XML unstructured grid format: the mesh of some of the
/// elements with its own node numbering, and the solution and its nodal gradient at
/// those nodes. A piece holds references only: the arrays must outlive it.
struct VtuPiece {
  const Eigen::MatrixXd& X;         ///< points x 2: coordinates (x, y)
  const Eigen::MatrixXd& T;         ///< cells x nodes per element: 0-based rows of X, held as
                                    ///< whole-valued doubles, in the program's node order
  int elemType;                     ///< 0 = quadrilateral, 1 = triangle
  int elemDegree;                   ///< 1 = linear, 2 = quadratic
  const Eigen::VectorXd& U;         ///< points: the solution
  const Eigen::MatrixXd& gradient;  ///< points x 2: (du/dx, du/dy) at the nodes
};

/// Writes `piece` to `path` as a VTK XML unstructured grid (.vtu) with its arrays in one
/// block of appended raw binary data (little endian, 64-bit sizes): the points (z = 0),
/// the cells (64-bit connectivity and offsets, VTK cell types) and the point data "U"
/// and "VELOCITY" (the gradient, z = 0), the names of the legacy VTK result file. With
/// `compress` every array is compressed with zlib in blocks, as VTK's own writer does.
/// The file is replaced whole or not at all. Throws RunError when the piece does not fit
/// together (array sizes, an unsupported element, a node number out of range), when
/// compression is asked for in a build without zlib, or when the file cannot be written.
void writeVtuPiece(const VtuPiece& piece, const std::string& path, bool compress);

/// Writes `path` as the parallel file (.pvtu) that gathers the pieces: `pieceFileNames`
/// are the .vtu files, named as they are seen from the folder of `path` (normally bare
/// file names beside it). ParaView opens the .pvtu and reads every piece. The file is
/// replaced whole or not at all; throws RunError when it cannot be written.
void writePvtu(const std::string& path, const std::vector<std::string>& pieceFileNames);

/// Whether this build compresses with zlib (the Debian package zlib1g-dev at build time).
bool vtuCompressionIsBuilt();
