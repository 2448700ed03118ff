// Unsupported element configurations: the rule reports each one by its message on
// standard output and leaves empty tables; a run given one stops with an error
// and writes no file.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/poissonrun.h"
#include "common/runerror.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "support.h"

namespace {

// Checks how element codes that have no rule are turned down, and that codes with a rule stay
// silent. One table of code triples and expected messages drives two tests: one builds the
// quadrature and shape functions directly, the other sends the same triples through runPoisson, so
// a new row is tried both ways. The remaining tests use fixed codes of their own. Printed text is
// read through gtest's stdout capture, which has to start before the constructor or run that
// prints and be collected before the next capture starts.
struct Unsupported {
  int nsd, elemType, elemDegree;
  const char* message;
};

// clang-format off
const Unsupported unsupported[] = {
  {1, 0, 3, "Only linear and quadratic 1D elements available."},
  {2, 0, 3, "Only bi-linear and bi-quadratic quadrilaterals available."},
  {2, 1, 3, "Only linear and quadratic triangles available."},
  {2, 2, 1, "2D Element type not available, choose 0 for Quads and 1 for TRIs."},
  {3, 0, 1, "Hexaherdal elements not implemented."},
  {3, 1, 2, "Only linear tetrahedrals available."},
  {3, 2, 1, "3D Element type not available, choose 0 for HEXs and 1 for TETs."},
  {4, 1, 2, "Wrong spatial dimension."},
};
// clang-format on

std::string codes(const Unsupported& u) {
  // Labels the row in failure traces: {2, 2, 1} becomes "2_2_1".
  return std::to_string(u.nsd) + "_" + std::to_string(u.elemType) + "_" +
         std::to_string(u.elemDegree);
}

// Compares whole lines, so a longer line that merely contains the message does not count; empty
// text gives false.
bool hasLine(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);)
    if (l == line) return true;
  return false;
}

TEST(Configurations, UnsupportedRulePrintsItsMessageAndLeavesEmptyTables) {
  for (const Unsupported& u : unsupported) {
    SCOPED_TRACE(codes(u));
    testing::internal::CaptureStdout();
    const GaussQuadrature q(u.nsd, u.elemType, u.elemDegree);
    // Exact equality also proves that the message is printed once and nothing else with it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(u.message) + "\n");
    EXPECT_EQ(q.nsd, u.nsd);
    EXPECT_EQ(q.elementType, u.elemType);
    EXPECT_EQ(q.elementDegree, u.elemDegree);
    EXPECT_EQ(q.nOfGauss, 0);
    EXPECT_EQ(q.nOfNodes, 0);
    EXPECT_EQ(q.gaussPoints.size(), 0);
    EXPECT_EQ(q.gaussWeights.size(), 0);
    EXPECT_EQ(q.coordinates.size(), 0);

    // Shape functions must accept a rule with no points and no nodes, giving 0 x 0 tables.
    const ShapeFunctions s(q);
    for (const Eigen::MatrixXd* table : {&s.N, &s.Nxi, &s.Neta, &s.Nzeta}) {
      EXPECT_EQ(table->rows(), 0);
      EXPECT_EQ(table->cols(), 0);
    }
  }
}

// The degree is not examined for hexahedra.
TEST(Configurations, HexahedraAreReportedWhateverTheDegree) {
  for (int degree : {0, 1, 2, 3}) {
    SCOPED_TRACE(degree);
    testing::internal::CaptureStdout();
    const GaussQuadrature q(3, 0, degree);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hexaherdal elements not implemented.\n");
    EXPECT_EQ(q.nOfNodes, 0);
  }
}

TEST(Configurations, SupportedRulesPrintNothing) {
  // {1, 7, 2} belongs here because a line rule does not depend on the element type.
  const int supported[][3] = {{1, 0, 1}, {1, 7, 2}, {2, 0, 1}, {2, 0, 2},
                              {2, 1, 1}, {2, 1, 2}, {3, 1, 1}};
  for (const auto& c : supported) {
    SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
    testing::internal::CaptureStdout();
    const GaussQuadrature q(c[0], c[1], c[2]);
    const ShapeFunctions s(q);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// The command line offers only the supported elements; a run given other codes in
// its options stops with the rule's message and writes nothing.
TEST(Configurations, RunOfAnUnsupportedConfigurationFailsWithItsMessageAndWritesNothing) {
  for (const Unsupported& u : unsupported) {
    SCOPED_TRACE(codes(u));
    const testsupport::ScratchDir scratch;
    // Declared after scratch, so it is destroyed before the directory object it refers to.
    const testsupport::WorkingDirectory inScratch(scratch.path());
    RunOptions options;
    options.spatialDimension = u.nsd;
    options.elemType = u.elemType;
    options.elemDegree = u.elemDegree;
    std::ostringstream progressText;
    RunProgress progress(true, progressText);
    testing::internal::CaptureStdout();
    EXPECT_THROW(runPoisson(options, progress), RunError);
    // Unlike the exact match for the bare rule, other lines printed by the run are tolerated here.
    EXPECT_TRUE(hasLine(testing::internal::GetCapturedStdout(), u.message));
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  }
}

}  // namespace
