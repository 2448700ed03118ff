#pragma once

#include <Eigen/Dense>
#include <filesystem>

/// Highest refinement level writeMesh accepts: 2^12 divisions per side.
inline constexpr int maxMeshLevel = 12;

// The node and element files are written as the solver writes its results (ResultFile):
// each into a temporary file beside it, renamed over the file only when complete, so a
// file is never left half-written. The node file is written first; if the element file
// then fails, the new node file is removed again. A file that exists must be a regular
// file (it is replaced, not written through a link).

/// The two files of a mesh just written and what they hold.
struct WrittenMesh {
  std::filesystem::path nodeFile;
  std::filesystem::path elementFile;
  long nodes = 0;
  long elements = 0;
};

/// Writes the structured mesh of the unit square of one element configuration
/// (type 0 = quadrilateral, 1 = triangle; degree 1 = linear, 2 = quadratic) and
/// refinement level (2^level element divisions per side) as
/// root/MeshData/Dalo<config>/Mesh<level>/{Node,Element}<config>.dat, creating the
/// directories. Nodes are numbered row by row from y = 0 upward, x fastest.
/// Throws std::invalid_argument for an unsupported configuration or level and
/// std::runtime_error (or std::filesystem::filesystem_error) when a file cannot be written.
WrittenMesh writeMesh(const std::filesystem::path& root, int elemType, int elemDegree, int level);

/// Throws std::runtime_error unless the two paths lead to different files: refused are
/// the same path, a link to the other path or to where it leads, and names that reach
/// the same place through "..", links to folders or a hard link.
void requireDistinctMeshFiles(const std::filesystem::path& nodeFile,
                              const std::filesystem::path& elementFile);

/// Writes a mesh as a node file ("<count>", then "<number> <x> <y>" per node) and an
/// element file ("<count>", then the 1-based node numbers of each element), the
/// coordinates in the shortest fixed notation that reads back to the same double.
/// X holds one row (x, y) per node, T one row of 0-based node numbers per element.
/// Refuses two paths of one file (requireDistinctMeshFiles) before anything is written;
/// creates the files' directories; throws std::runtime_error when a file cannot be written.
WrittenMesh writeMeshFiles(const Eigen::MatrixXd& X, const Eigen::MatrixXi& T,
                           const std::filesystem::path& nodeFile,
                           const std::filesystem::path& elementFile);
