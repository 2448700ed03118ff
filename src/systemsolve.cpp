/*
 * Assembly stops with a RunError, while the Neumann, Dirichlet and solve stages hand back the
 * system they receive with its contents unchanged.
 */
#include "systemsolve.h"
#include "runerror.h"
// PLACEHOLDER: replaced by the linear-system work.
SystemSolve SystemSolve::globalSystem(const GaussQuadrature&, const ShapeFunctions&, const Mesh&,
                                      problem2D&) const {
  throw RunError("assembly not built yet");
}
SystemSolve SystemSolve::applyNeumann(SystemSolve& s, const GaussQuadrature&,
                                      const ShapeFunctions&, const Mesh&, problem2D&) const {
  // Since s is an lvalue reference, this return copies the system and leaves the caller's matrices
  // and vectors filled.
  return s;
}
SystemSolve SystemSolve::applyDirchlet(SystemSolve& s, const Mesh&) const { return s; }
SystemSolve SystemSolve::linearSystemSolve(SystemSolve& s, const Mesh&) const { return s; }
