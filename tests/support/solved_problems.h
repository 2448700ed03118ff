#pragma once

// A problem solved as the program solves it, on a mesh read from the shipped tree or built
// in memory: the value at the origin node from the exact solution, the four stages of the
// linear system, and the balance check before the solve.

#include <string>

#include "app/poissonrun.h"
#include "element/elementcatalogue.h"
#include "support.h"
#include "system/loadbalance.h"
#include "systemsolve_meshes.h"

namespace solvedproblems {

/// The shipped mesh of an element at a level (MeshData/ of the checkout).
inline Mesh shippedMesh(int elemType, int elemDegree, int level) {
  const testsupport::WorkingDirectory inCheckout(testsupport::sourceDir());
  const GaussQuadrature gaussElem(2, elemType, elemDegree);
  const Mesh mesh;
  return mesh.loadMeshData(2, elemType, elemDegree, level, gaussElem);
}

inline Mesh shippedMesh(const ElementKind& element, int level) {
  return shippedMesh(element.elementType, element.elementDegree, level);
}

/// Solves `example` on `mesh` (whose fixed value it sets from the exact solution).
inline SystemSolve solve(const testmeshes::Rules& rules, Mesh& mesh, problem2D& example) {
  mesh.DBC = dirichletValues(mesh, example);
  SystemSolve system;
  system = system.globalSystem(rules.gaussElem, rules.shapeFuncElem, mesh, example);
  system = system.applyNeumann(system, rules.gaussFace, rules.shapeFuncFace, mesh, example);
  requireBalancedLoad(system, rules.gaussElem, rules.shapeFuncElem, rules.gaussFace,
                      rules.shapeFuncFace, mesh, example);
  system = system.applyDirchlet(system, mesh);
  system = system.linearSystemSolve(system, mesh);
  return system;
}

}  // namespace solvedproblems
