#include "mesh.h"
#include "runerror.h"
// PLACEHOLDER: replaced by the mesh work.
Mesh Mesh::loadMeshData(const int&, const int&, const int&, const int&,
                        const GaussQuadrature&) const {
  throw RunError("mesh loading not built yet");
}
