#pragma once

#include <ostream>

#include "element/gaussquadrature.h"
#include "mesh/mesh.h"
#include "problem/problem.h"
#include "system/systemsolve.h"

/// Errors of the computed nodal solution U against the problem's exact solution u: the L2
/// norm of u_h - u, the H1 seminorm of the error, both integrated element by element, and
/// the largest error at a node.
class ErrorNorms {
 public:
  double L2 = 0.0;        ///< (integral of (u_h - u)^2)^(1/2)
  double H1 = 0.0;        ///< (integral of |grad u_h - grad u|^2)^(1/2)
  double maxNodal = 0.0;  ///< largest |U(i) - u(x_i, y_i)| over the nodes

  /// The three errors of poissonSystem.U on the mesh, for the element of gaussElem.
  ErrorNorms computeErrorNorms(const GaussQuadrature& gaussElem, const SystemSolve& poissonSystem,
                               const Mesh& mesh, const problem2D& example) const;
  /// Writes the mesh size, the node and element counts and the three errors, one
  /// "name value" line each, in this order: mesh_size, nodes, elements, L2_error, H1_error,
  /// max_nodal_error. Real values in scientific notation with 17 significant digits, so that
  /// they read back as the same doubles.
  void report(std::ostream& out, const Mesh& mesh) const;
};
