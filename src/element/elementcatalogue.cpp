#include "element/elementcatalogue.h"

const std::vector<ElementKind>& elementCatalogue() {
  // Built at the first call, so that tables of other files may be built from it.
  // clang-format off
  static const std::vector<ElementKind> catalogue = {
    // type degree nodes corners Gauss face  label                    --element shape    degree   VTK Gmsh
    {  0,   1,     4,    4,      4,    2,    "4-node quadrilateral",  "quad",   "_quad", "_lin",   9,  3},
    {  0,   2,     8,    4,      9,    3,    "8-node quadrilateral",  "quad",   "_quad", "_quad", 23, 16},
    {  1,   1,     3,    3,      4,    2,    "3-node triangle",       "tri",    "_tri",  "_lin",   5,  2},
    {  1,   2,     6,    3,      7,    3,    "6-node triangle",       "tri",    "_tri",  "_quad", 22,  9},
  };
  // clang-format on
  return catalogue;
}

const ElementKind* findElement(int elementType, int elementDegree) {
  for (const ElementKind& element : elementCatalogue()) {
    if (element.elementType == elementType && element.elementDegree == elementDegree)
      return &element;
  }
  return nullptr;
}

std::string elementsInWords(int elementType, int elementDegree) {
  const ElementKind* element = findElement(elementType, elementDegree);
  return element != nullptr ? element->label + std::string("s") : "unsupported elements";
}

std::string configurationName(const ElementKind& element) {
  return std::string("_2D") + element.typeName + element.degreeName;
}
