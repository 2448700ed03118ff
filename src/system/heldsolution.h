#pragma once

#include <vector>

#include "mesh/mesh.h"

/// Refuses, with RunError, a mesh whose system would be singular: one with a node not
/// joined through elements to a node that holds the solution, a Dirichlet node or one of
/// `robinHeldNodes` (the nodes of the Robin faces where a is not zero). Rounding can
/// leave such a system's pivot slightly off zero, so this is decided on the elements,
/// before any solve. The message names the first such node and its place.
void requireHeldSolution(const Mesh& mesh, const std::vector<int>& robinHeldNodes);

/// The nodes of every Robin face of the mesh, for a check made before the Robin terms
/// are integrated.
std::vector<int> robinFaceNodes(const Mesh& mesh);
