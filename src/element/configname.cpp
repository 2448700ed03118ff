/*
 * Turns element codes into the name pieces held by the element catalogue, and joins such a
 * configuration string with folders and names into paths below a root. The path functions only
 * build strings and join their parts as given; isResultNamePart is a separate test for the caller.
 */
#include "element/configname.h"

#include "element/elementcatalogue.h"

std::string configurationName(int nsd, int elemType, int elemDegree) {
  if (nsd != 2) {
    // Outside 2D the type is ignored and the first entry of the degree decides: (1, 0, 2) gives
    // "_quad", here meaning quadratic.
    for (const ElementKind& element : elementCatalogue()) {
      if (element.elementDegree == elemDegree) return element.degreeName;
    }
    return "";
  }
  std::string elemTypeName;
  std::string elemDegreeName;
  // Type and degree are matched separately, so one unknown code leaves the other's piece in place.
  for (const ElementKind& element : elementCatalogue()) {
    if (element.elementType == elemType) elemTypeName = element.typeName;
    if (element.elementDegree == elemDegree) elemDegreeName = element.degreeName;
  }
  return "_2D" + elemTypeName + elemDegreeName;
}

std::string belowRoot(const std::string& root, const std::string& relative) {
  if (root.empty()) return relative;
  // Roots "out" and "out/" give the same path.
  return root.back() == '/' ? root + relative : root + "/" + relative;
}

std::string meshFilePath(const std::string& root, const std::string& kind,
                         const std::string& config, int H) {
  const std::string stringH = std::to_string(H);
  return belowRoot(root,
                   "MeshData/Dalo" + config + "/Mesh" + stringH + "/" + kind + config + ".dat");
}

bool isResultNamePart(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string resultFilePath(const std::string& root, const std::string& folder,
                           const std::string& config, const std::string& name,
                           const std::string& extension) {
  return belowRoot(root, folder + "/Dalo" + config + "/Results" + config + "_" + name + extension);
}
