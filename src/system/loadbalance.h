#pragma once

#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "problem/problem.h"
#include "system/systemsolve.h"

/// With the value fixed at a single node, K U = F has a solution only when the load sums to
/// zero, as the rows of K do: the source integrated over the elements must equal the normal
/// flux integrated over the Neumann faces. Unbalanced data would otherwise be solved silently,
/// the fixed node taking the difference as a point source, and the result would be wrong
/// everywhere. Throws RunError, with both totals, when F_source + F_neumann sums to more than
/// the quadrature of the source and of the flux can explain (the bound is explained in
/// loadbalance.cpp). A mesh that fixes several nodes takes any difference up as their
/// reactions, and one that fixes none is singular: neither is checked.
void requireBalancedLoad(const SystemSolve& poissonSystem, const GaussQuadrature& gaussElem,
                         const ShapeFunctions& shapeFuncElem, const GaussQuadrature& gaussFace,
                         const ShapeFunctions& shapeFuncFace, const Mesh& mesh, problem2D& example);
