#pragma once

#include <string>

#include "element/gaussquadrature.h"
#include "mesh/mesh.h"

/// Refuses a mesh with a degenerate element: one whose Jacobian determinant, evaluated at
/// the element's Gauss points and at its nodes, is zero, not finite or of both signs.
/// Elements of either orientation pass. Throws RunError "<where><line>: element N is
/// degenerate: ..." naming the first such element (1-based; line N + 1 of the element file)
/// and the point where the determinant fails; `where` is the element file's name.
void requireNondegenerateElements(const Mesh& mesh, const GaussQuadrature& gaussElem,
                                  const std::string& where);
