// Stands in for METIS in a build without it: one part needs no partitioner, several are
// refused with the package to install.

#include <string>

#include "common/runerror.h"
#include "parallel/elementpartition.h"

std::vector<int> partitionElements(const Mesh& mesh, int /*nOfCorners*/, int parts) {
  if (parts == 1) return std::vector<int>(mesh.nOfElements, 0);
  throw RunError("a run on " + std::to_string(parts) +
                 " ranks splits the mesh with METIS, which is not in this build: install the "
                 "Debian package libmetis-dev and build again");
}

bool metisIsBuilt() { return false; }
