// The element catalogue against the reference elements it describes: every row's counts
// are those of the rules and shape functions built for its codes, and its names are the
// ones the files and the command line use.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"

namespace {

TEST(ElementCatalogue, CountsAreThoseOfTheElementAndFaceRules) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const GaussQuadrature gaussElem(2, element.elementType, element.elementDegree);
    const GaussQuadrature gaussFace(1, element.elementType, element.elementDegree);
    const ShapeFunctions shapeFuncElem(gaussElem);
    EXPECT_EQ(gaussElem.nOfNodes, element.nOfNodes);
    EXPECT_EQ(gaussElem.nOfGauss, element.nOfGauss);
    EXPECT_EQ(shapeFuncElem.N.cols(), element.nOfNodes);
    EXPECT_EQ(gaussFace.nOfNodes, element.nOfFaceNodes);
    EXPECT_EQ(element.nOfFaceNodes, element.elementDegree + 1);
  }
}

TEST(ElementCatalogue, NamesMatchTheFileNamesAndAreUnique) {
  const std::string expected[] = {"_2D_quad_lin", "_2D_quad_quad", "_2D_tri_lin", "_2D_tri_quad"};
  std::set<std::string> labels;
  std::set<int> cellTypes;
  int row = 0;
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    EXPECT_EQ(configurationName(element), expected[row++]);
    EXPECT_EQ(configurationName(2, element.elementType, element.elementDegree),
              configurationName(element));
    EXPECT_EQ(findElement(element.elementType, element.elementDegree), &element);
    EXPECT_EQ(std::string(element.label).rfind(std::to_string(element.nOfNodes) + "-node ", 0), 0u);
    labels.insert(element.label);
    cellTypes.insert(element.vtkCellType);
  }
  EXPECT_EQ(row, 4);
  EXPECT_EQ(labels.size(), 4u);
  EXPECT_EQ(cellTypes, (std::set<int>{5, 9, 22, 23}));
  EXPECT_EQ(findElement(2, 1), nullptr);
  EXPECT_EQ(findElement(1, 3), nullptr);
}

}  // namespace
