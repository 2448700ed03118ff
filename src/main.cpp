// Solves div(k grad u) = s on the unit square with the finite element method and
// writes the result as a legacy VTK file and as a data file for MATLAB/Octave.
// The run configuration is fixed when the program is built (see README.md).

#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "gaussquadrature.h"
#include "memorysettings.h"
#include "mesh.h"
#include "postprocess.h"
#include "problem.h"
#include "runerror.h"
#include "shapefunctions.h"
#include "systemsolve.h"

#ifndef POISSON_SPATIAL_DIMENSION
#define POISSON_SPATIAL_DIMENSION 2
#endif
#ifndef POISSON_ELEM_TYPE
#define POISSON_ELEM_TYPE 1
#endif
#ifndef POISSON_ELEM_DEGREE
#define POISSON_ELEM_DEGREE 2
#endif
#ifndef POISSON_MESH_LEVEL
#define POISSON_MESH_LEVEL 5
#endif

namespace {

// An unsupported configuration has been reported on standard output by the rule
// that met it; going on with empty tables would write empty results, so stop.
void requireSupported(const GaussQuadrature& gaussElem, const GaussQuadrature& gaussFace) {
  if (gaussElem.nOfNodes == 0 || gaussFace.nOfNodes == 0) {
    throw RunError("unsupported element configuration (dimension " + std::to_string(gaussElem.nsd) +
                   ", element type " + std::to_string(gaussElem.elementType) + ", degree " +
                   std::to_string(gaussElem.elementDegree) + ")");
  }
}

int run() {
  const int spatialDimension = POISSON_SPATIAL_DIMENSION;
  const int elemType = POISSON_ELEM_TYPE;      // 0 = quadrilateral, 1 = triangle
  const int elemDegree = POISSON_ELEM_DEGREE;  // 1 = linear, 2 = quadratic
  const int meshRefinement = POISSON_MESH_LEVEL;

  problem2D example;
  GaussQuadrature gaussElem(spatialDimension, elemType, elemDegree);
  ShapeFunctions shapeFuncElem(gaussElem);
  // The faces are integrated with the rule one dimension lower, same type and degree.
  const int faceDimension = spatialDimension - 1;
  GaussQuadrature gaussFace(faceDimension, elemType, elemDegree);
  ShapeFunctions shapeFuncFace(gaussFace);
  requireSupported(gaussElem, gaussFace);

  Mesh mesh;
  mesh = mesh.loadMeshData(spatialDimension, elemType, elemDegree, meshRefinement, gaussElem);

  SystemSolve poissonSystem;
  poissonSystem = poissonSystem.globalSystem(gaussElem, shapeFuncElem, mesh, example);
  poissonSystem =
      poissonSystem.applyNeumann(poissonSystem, gaussFace, shapeFuncFace, mesh, example);
  poissonSystem = poissonSystem.applyDirchlet(poissonSystem, mesh);
  poissonSystem = poissonSystem.linearSystemSolve(poissonSystem, mesh);

  postProcess processedResults;
  processedResults =
      processedResults.computeGradients(gaussElem, shapeFuncElem, poissonSystem, mesh);
  processedResults.createVTKfile(poissonSystem, processedResults, gaussElem, mesh);
  processedResults.createDATfile(poissonSystem, processedResults, gaussElem, mesh);
  return 0;
}

}  // namespace

int main() {
  keepFreedMemoryForReuse();
  try {
    return run();
  } catch (const RunError& error) {
    std::cout.flush();
    std::cerr << "poisson: error: " << error.what() << '\n';
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "poisson: error: out of memory\n";
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "poisson: error: " << error.what() << '\n';
  }
  return 1;
}
