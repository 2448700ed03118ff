// The entry point of the Gmsh module: the table of its mesh functions.
#include "mesh/gmshfunctions.h"

extern "C" __attribute__((visibility("default"))) const GmshFunctions* poissonGmshFunctions() {
  static const GmshFunctions functions{generateUnitSquareMesh, importGmshMesh, readGmshDomain,
                                       meshGeometryFile};
  return &functions;
}
