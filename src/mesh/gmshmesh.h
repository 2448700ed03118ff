#pragma once

#include <Eigen/Dense>
#include <array>
#include <string>
#include <vector>

/// A named physical curve of a Gmsh model: its line elements, each by the node numbers
/// (of MeshTables::X) of its two ends.
struct PhysicalCurve {
  std::string name;  ///< its name, or "<tag>" when the file gives none
  std::vector<std::array<int, 2>> edges;
};

/// A two-dimensional mesh of one element kind in the solver's local node order: the
/// corners counter-clockwise, then for quadratic elements the mid-side nodes of the
/// edges from corner 1 to 2, 2 to 3, and so on.
struct MeshTables {
  int elemType = 1;                   ///< 0 = quadrilateral, 1 = triangle
  int elemDegree = 1;                 ///< 1 = linear, 2 = quadratic
  Eigen::MatrixXd X;                  ///< one row (x, y) per node
  Eigen::MatrixXi T;                  ///< one row of 0-based node numbers per element
  std::vector<PhysicalCurve> curves;  ///< readGmshDomain only: the physical curves
};

/// The Debian package that provides Gmsh's C++ API to build meshgen with.
inline constexpr const char* gmshPackage = "libgmsh-dev";

/// Smallest target element size generateUnitSquareMesh takes (about 2.3 million triangles).
inline constexpr double smallestGmshSize = 1e-3;

/// An unstructured mesh of the unit square made by Gmsh with elements of about `size`
/// (smallestGmshSize or more): triangles (Frontal-Delaunay), or quadrilaterals by
/// recombining them (Blossom, quadrilaterals only); quadratic elements are second order
/// with straight edges, the quadrilaterals incomplete (8 nodes). Nodes are numbered as
/// Gmsh numbers them. Throws std::runtime_error when Gmsh fails or is not built in.
MeshTables generateUnitSquareMesh(int elemType, int elemDegree, double size);

/// The two-dimensional elements of a Gmsh mesh file (any format Gmsh reads, such as
/// .msh), which must all be of one kind: 3-node or 6-node triangles, or 4-node or
/// 8-node quadrilaterals, with straight edges, in the plane z = 0. Lines and points are
/// left out, and so are nodes no such element uses; nodes keep Gmsh's order, clockwise
/// elements are turned counter-clockwise. Throws std::runtime_error naming the file and
/// what is wrong: a file Gmsh cannot read, no or mixed two-dimensional elements, another
/// kind of element, a three-dimensional element, a node off the plane, a curved element.
MeshTables importGmshMesh(const std::string& fileName);

/// A Gmsh file (any format Gmsh reads) as the solver reads a domain of its own: the
/// elements as importGmshMesh takes them, except that quadratic elements may be curved
/// (mid-side nodes on a curved boundary), with the physical curves. Throws
/// std::runtime_error naming the file and what is wrong; in a build without Gmsh, names
/// the package to install.
MeshTables readGmshDomain(const std::string& fileName);

/// Meshes the geometry file `geoFile` (Gmsh's .geo) with elements of about `size` (from
/// smallestGmshSize up) of the given kind, as generateUnitSquareMesh does, except that
/// quadratic elements put their mid-side nodes on curved boundaries, and writes the mesh
/// with its physical groups to `mshFile` (Gmsh's .msh 4.1). The geometry's physical curves
/// name the boundaries; it needs a physical surface, without which Gmsh saves no element.
/// Returns the mesh written (without its curves). Throws std::runtime_error naming the file
/// and what is wrong.
MeshTables meshGeometryFile(const std::string& geoFile, const std::string& mshFile, int elemType,
                            int elemDegree, double size);
