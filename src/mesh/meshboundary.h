#pragma once

#include <string>

#include "element/gaussquadrature.h"
#include "mesh/mesh.h"

/// How far a node may lie outside the unit square, and how close to the line x = 0 or
/// x = 1 a node must lie to count as lying on that side: far above the rounding of
/// coordinates computed or written in double precision, far below any useful element size.
inline constexpr double unitSquareTolerance = 1e-9;

/// The two files a mesh was read from, named in the messages of the checks.
struct MeshFileNames {
  std::string nodes;     ///< node file: node N is on its line N + 1
  std::string elements;  ///< element file: element N is on its line N + 1
};

/// Checks that a mesh read from its files (X, T and their counts set) is a conforming
/// mesh of the unit square made of the elements of gaussElem, and derives its boundary
/// data. Refused, with a RunError naming the file, the node or element number and what
/// is wrong: a node outside the square; a degenerate element; an element edge shared by
/// more than two elements, or by two with different mid-side nodes; a repeated element;
/// a side x = 0 or x = 1 not covered from y = 0 to y = 1 by element edges that belong to
/// one element only; a node on one of these sides that lies on none of those edges.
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
