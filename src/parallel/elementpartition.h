#pragma once

#include <vector>

#include "mesh/mesh.h"

/// The elements of `mesh` split into `parts` parts of nearly equal size that share few
/// edges: METIS's k-way partition of the element graph, where two elements are joined
/// when they share an edge (two corner nodes; the corners are the first `nOfCorners` nodes
/// of an element). Per element, its part, 0 .. parts - 1; one part needs no METIS. Throws
/// RunError when METIS fails, or when several parts are asked of a build without METIS,
/// naming the Debian package to install.
std::vector<int> partitionElements(const Mesh& mesh, int nOfCorners, int parts);

/// Whether this build has METIS; a build without it has a stand-in that refuses.
bool metisIsBuilt();
