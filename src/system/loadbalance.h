#pragma once

#include <functional>
#include <vector>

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

/// Where the load of a system assembled in pieces comes from: the whole mesh's value nodes
/// and Robin faces, and how a rank's partial sums are added up over all ranks.
struct LoadScope {
  int valueNodes = 0;
  int robinFaces = 0;
  std::function<void(std::vector<double>&)> sumOverRanks;
};

/// The same check for a rank's piece of the mesh and its part of the load, with the sums
/// and the bound added up over the ranks by `scope`: every rank comes to the same verdict.
void requireBalancedLoad(const SystemSolve& poissonSystem, const GaussQuadrature& gaussElem,
                         const ShapeFunctions& shapeFuncElem, const GaussQuadrature& gaussFace,
                         const ShapeFunctions& shapeFuncFace, const Mesh& mesh, problem2D& example,
                         const LoadScope& scope);
