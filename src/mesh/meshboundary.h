#pragma once

#include <string>
#include <vector>

#include "element/gaussquadrature.h"
#include "mesh/mesh.h"

/// A node lies on the side x = 0 or x = 1 when it lies closer to the line than
/// min(1e-6, h/100), h being the shortest edge (corner to corner) of the elements that
/// have the node (1e-6 for a node of no element), and a node outside the unit square
/// counts as in it when it lies closer to it than that. The 1e-6 takes coordinates
/// computed or written in single precision or with 7 digits (x = 0.9999995), in full
/// wherever the elements along the sides are 1e-4 or longer: on every structured level
/// and every Gmsh size meshgen makes. The h/100 keeps the nodes of thinner elements apart
/// from the side: the inner nodes of a column of elements 8e-7 wide beside a side lie off
/// it, and an inner node is only taken for a side node in an element a hundred times
/// longer than it is thick.
inline constexpr double sideToleranceLimit = 1e-6;
inline constexpr double sideToleranceFraction = 1e-2;

/// The two files a mesh was read from, named in the messages of the checks.
struct MeshFileNames {
  std::string nodes;     ///< node file: node N is on its line N + 1
  std::string elements;  ///< element file: element N is on its line N + 1
};

/// Checks that a mesh read from its files (X, T and their counts set) is a conforming
/// mesh of the unit square made of the elements of gaussElem, and derives its boundary
/// data. Refused, with a RunError naming the file, the node or element number and what
/// is wrong: a degenerate element; a node outside the square by its side tolerance
/// (above) or more; an element edge shared by more than two elements, or by two with
/// different mid-side nodes; a repeated element; a side x = 0 or x = 1 not covered from
/// y = 0 to y = 1 by element edges that belong to one element only (an edge lies on a
/// side when all its nodes do); a node on one of these sides that lies on none of those
/// edges.
/// Holes inside the square are allowed. Fills:
/// - NBC: the edges on x = 0 (side index 1), then those on x = 1 (side index 2), each
///   side from y = 0 upward, every face's nodes counter-clockwise around the square
///   (x = 0 downward, x = 1 upward; a quadratic face's mid-side node in the middle);
/// - DBC: the node at the bottom of the side x = 0, the origin, with the value 0;
/// - meshSize: the length of the shortest element edge (corner to corner);
/// - nOfNeumannFaces and nOfDirchletNodes.
/// Takes time linear in the number of nodes and elements.
void findUnitSquareBoundary(Mesh& mesh, const GaussQuadrature& gaussElem,
                            const MeshFileNames& files);

/// Every check of a mesh of the unit square read from its files, with its boundary data:
/// findUnitSquareBoundary, then the conformity check (requireConformingMesh, in
/// meshconformity.h) on the same survey of the element edges.
void checkUnitSquareMesh(Mesh& mesh, const GaussQuadrature& gaussElem, const MeshFileNames& files);

/// An element edge that belongs to one element only: its element and its nodes from one
/// end to the other (middle -1 for a linear element).
struct BoundaryFace {
  int element;
  int start;
  int middle;
  int end;
};

/// The boundary of a mesh of any domain.
struct DomainBoundary {
  std::vector<BoundaryFace> faces;  ///< in increasing lower end node
  double shortestEdge = 0.0;        ///< the shortest element edge (corner to corner)
};

/// Checks a mesh of any plane domain made of the elements of gaussElem, as
/// findUnitSquareBoundary does apart from the square's own rules (nodes in the square,
/// the sides x = 0 and x = 1 covered), and lists its boundary faces. Takes time linear in
/// the number of nodes and elements.
DomainBoundary findDomainBoundary(const Mesh& mesh, const GaussQuadrature& gaussElem,
                                  const MeshFileNames& files);

/// Every check of a mesh of any plane domain with its boundary: findDomainBoundary, then
/// the conformity check (requireConformingMesh, in meshconformity.h) on the same survey
/// of the element edges.
DomainBoundary checkDomainMesh(const Mesh& mesh, const GaussQuadrature& gaussElem,
                               const MeshFileNames& files);
