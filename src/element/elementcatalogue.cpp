#include "element/elementcatalogue.h"

namespace {

// clang-format off
const std::vector<ElementKind> catalogue = {
  // type degree nodes Gauss face  label                        --element  shape    degree   VTK
  {  0,   1,     4,    4,    2,    "4-node quadrilateral",      "quad",    "_quad", "_lin",   9},
  {  0,   2,     8,    9,    3,    "8-node quadrilateral",      "quad",    "_quad", "_quad", 23},
  {  1,   1,     3,    4,    2,    "3-node triangle",           "tri",     "_tri",  "_lin",   5},
  {  1,   2,     6,    7,    3,    "6-node triangle",           "tri",     "_tri",  "_quad", 22},
};
// clang-format on

}  // namespace

const std::vector<ElementKind>& elementCatalogue() { return catalogue; }

const ElementKind* findElement(int elementType, int elementDegree) {
  for (const ElementKind& element : catalogue) {
    if (element.elementType == elementType && element.elementDegree == elementDegree)
      return &element;
  }
  return nullptr;
}

std::string configurationName(const ElementKind& element) {
  return std::string("_2D") + element.typeName + element.degreeName;
}
