// The element catalogue against the reference elements it describes: every row's counts
// are those of the rules and shape functions built for its codes, its corners are the
// first reference nodes, and its names are the ones the files and the command line use.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "app/runoptions.h"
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

// The corners, counter-clockwise, enclose the whole reference element, and a quadratic
// element's other nodes are the middles of the edges from corner k to corner k + 1.
TEST(ElementCatalogue, CornersAreTheFirstReferenceNodesAroundTheReferenceElement) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const GaussQuadrature reference(2, element.elementType, element.elementDegree);
    const Eigen::MatrixXd& X = reference.coordinates;
    const int corners = element.nOfCorners;
    ASSERT_EQ(reference.nOfNodes, element.elementDegree * corners);
    double twiceArea = 0.0;
    for (int k = 0; k < corners; ++k) {
      const int next = (k + 1) % corners;
      twiceArea += X(k, 0) * X(next, 1) - X(next, 0) * X(k, 1);
      if (element.elementDegree == 2) {
        EXPECT_EQ(X.row(corners + k), (X.row(k) + X.row(next)) / 2) << "edge " << k + 1;
      }
    }
    EXPECT_NEAR(twiceArea / 2, reference.gaussWeights.sum(), 1e-12);
  }
}

// A shape word names one element type with one number of corners, whatever the degree.
TEST(ElementCatalogue, RowsOfOneShapeAgreeOnItsCodeAndCorners) {
  for (const ElementKind& a : elementCatalogue()) {
    for (const ElementKind& b : elementCatalogue()) {
      SCOPED_TRACE(std::string(a.label) + ", " + b.label);
      const bool sameShape = std::string(a.shapeWord) == b.shapeWord;
      EXPECT_EQ(sameShape, a.elementType == b.elementType);
      EXPECT_EQ(sameShape, a.nOfCorners == b.nOfCorners);
      EXPECT_EQ(sameShape, std::string(a.typeName) == b.typeName);
    }
  }
}

// --element <shape word> --degree <degree> chooses exactly that element.
TEST(ElementCatalogue, CommandLineWordsChooseEachElement) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    RunOptions options;
    std::ostringstream out;
    ASSERT_TRUE(parseRunOptions(
        {"--element", element.shapeWord, "--degree", std::to_string(element.elementDegree)},
        options, out));
    EXPECT_EQ(findElement(options.elemType, options.elemDegree), &element);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(ElementCatalogue, NamesMatchTheFileNamesAndAreUnique) {
  const std::string expected[] = {"_2D_quad_lin", "_2D_quad_quad", "_2D_tri_lin", "_2D_tri_quad"};
  std::set<std::string> labels;
  std::set<int> cellTypes, gmshTypes;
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
    gmshTypes.insert(element.gmshType);
  }
  EXPECT_EQ(row, 4);
  EXPECT_EQ(labels.size(), 4u);
  EXPECT_EQ(cellTypes, (std::set<int>{5, 9, 22, 23}));
  EXPECT_EQ(gmshTypes, (std::set<int>{2, 3, 9, 16}));
  EXPECT_EQ(findElement(2, 1), nullptr);
  EXPECT_EQ(findElement(1, 3), nullptr);
}

}  // namespace
