#include <metis.h>

#include <string>

#include "common/runerror.h"
#include "parallel/elementpartition.h"

std::vector<int> partitionElements(const Mesh& mesh, int nOfCorners, int parts) {
  if (parts == 1 || mesh.nOfElements == 0) return std::vector<int>(mesh.nOfElements, 0);
  idx_t nOfElements = mesh.nOfElements, nOfNodes = mesh.nOfNodes;
  std::vector<idx_t> start(static_cast<std::size_t>(nOfElements) + 1);
  std::vector<idx_t> corners(static_cast<std::size_t>(nOfElements) * nOfCorners);
  for (idx_t e = 0; e <= nOfElements; ++e) start[e] = e * nOfCorners;
  for (idx_t e = 0; e < nOfElements; ++e) {
    for (int k = 0; k < nOfCorners; ++k) {
      corners[static_cast<std::size_t>(e) * nOfCorners + k] = static_cast<idx_t>(mesh.T(e, k));
    }
  }
  idx_t options[METIS_NOPTIONS];
  METIS_SetDefaultOptions(options);
  options[METIS_OPTION_NUMBERING] = 0;
  idx_t sharedCorners = 2, nOfParts = parts, cut = 0;
  std::vector<idx_t> elementPart(nOfElements), nodePart(nOfNodes);
  const int status = METIS_PartMeshDual(&nOfElements, &nOfNodes, start.data(), corners.data(),
                                        nullptr, nullptr, &sharedCorners, &nOfParts, nullptr,
                                        options, &cut, elementPart.data(), nodePart.data());
  if (status != METIS_OK) {
    throw RunError("the mesh cannot be split into " + std::to_string(parts) +
                   " parts: METIS failed (status " + std::to_string(status) + ")");
  }
  return std::vector<int>(elementPart.begin(), elementPart.end());
}

bool metisIsBuilt() { return true; }
