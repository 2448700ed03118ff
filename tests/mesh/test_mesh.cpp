// The mesh loader on tiny hand-written meshes: node and element tables, Neumann
// faces and their orientation, the Dirichlet node, the mesh size, the accepted
// file syntax, the file names and the messages of unsupported dimensions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/configname.h"
#include "element/gaussquadrature.h"
#include "mesh/mesh.h"
#include "support.h"

namespace {

using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using Rows = std::vector<std::vector<double>>;

const std::string fileNotFound = "File not found. Please try again \n";

// One division of the unit square into quadratic triangles: nodes row by row from
// y = 0, the element lines in the local order of the 6-node triangle.
const std::string nineNodes =
    "9\n"
    "1 0 0\n"
    "2 0.5 0\n"
    "3 1 0\n"
    "4 0 0.5\n"
    "5 0.5 0.5\n"
    "6 1 0.5\n"
    "7 0 1\n"
    "8 0.5 1\n"
    "9 1 1\n";
const std::string twoQuadraticTriangles =
    "2\n"
    "1 3 7 2 5 4\n"
    "3 9 7 6 8 5\n";
const std::string eightLinearTriangles =
    "8\n"
    "1 2 4\n2 5 4\n2 3 5\n3 6 5\n"
    "4 5 7\n5 8 7\n5 6 8\n6 9 8\n";

void expectMatrix(const Eigen::MatrixXd& actual, const Rows& expected) {
  ASSERT_EQ(actual.rows(), static_cast<Eigen::Index>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual.cols(), static_cast<Eigen::Index>(expected[i].size()));
    for (std::size_t j = 0; j < expected[i].size(); ++j) {
      EXPECT_EQ(actual(i, j), expected[i][j]) << "row " << i << ", column " << j;
    }
  }
}

bool sameMatrix(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  return a.rows() == b.rows() && a.cols() == b.cols() && a == b;
}

class MeshLoaderTest : public ::testing::Test {
 protected:
  // Writes MeshData/Dalo<config>/Mesh<H>/{Node,Element}<config>.dat into the scratch dir.
  void writeMeshFiles(int elemType, int elemDegree, int H, const std::string& nodes,
                      const std::string& elements) {
    const std::string config = configurationName(2, elemType, elemDegree);
    const auto dir = scratch.path() / "MeshData" / ("Dalo" + config) / ("Mesh" + std::to_string(H));
    testsupport::writeFile(dir / ("Node" + config + ".dat"), nodes);
    testsupport::writeFile(dir / ("Element" + config + ".dat"), elements);
  }

  // Loads the mesh of the configuration with the scratch dir as working directory.
  Mesh load(int elemType, int elemDegree, int H, int NSD = 2) {
    WorkingDirectory inScratch(scratch.path());
    const GaussQuadrature gaussElem(2, elemType, elemDegree);
    return Mesh().loadMeshData(NSD, elemType, elemDegree, H, gaussElem);
  }

  ScratchDir scratch;
};

TEST_F(MeshLoaderTest, QuadraticTrianglesOfOneDivisionGiveZeroBasedTablesAndOneFacePerSide) {
  writeMeshFiles(1, 2, 0, nineNodes, twoQuadraticTriangles);
  const Mesh mesh = load(1, 2, 0);
  EXPECT_EQ(mesh.nOfNodes, 9);
  EXPECT_EQ(mesh.nOfElements, 2);
  EXPECT_EQ(mesh.meshRefinement, 0);
  expectMatrix(
      mesh.X, {{0, 0}, {0.5, 0}, {1, 0}, {0, 0.5}, {0.5, 0.5}, {1, 0.5}, {0, 1}, {0.5, 1}, {1, 1}});
  expectMatrix(mesh.T, {{0, 2, 6, 1, 4, 3}, {2, 8, 6, 5, 7, 4}});
  expectMatrix(mesh.NBC, {{6, 3, 0, 1}, {2, 5, 8, 2}});
  EXPECT_EQ(mesh.nOfNeumannFaces, 2);
  EXPECT_EQ(mesh.meshSize, 1.0);
  expectMatrix(mesh.DBC, {{0, 0}});
  EXPECT_EQ(mesh.nOfDirchletNodes, 1);
}

TEST_F(MeshLoaderTest, LinearTrianglesOnTheSameNodesGiveTwoFacesPerSideCounterClockwise) {
  writeMeshFiles(1, 1, 0, nineNodes, eightLinearTriangles);
  const Mesh mesh = load(1, 1, 0);
  expectMatrix(mesh.NBC, {{3, 0, 1}, {6, 3, 1}, {2, 5, 2}, {5, 8, 2}});
  EXPECT_EQ(mesh.nOfNeumannFaces, 4);
  EXPECT_EQ(mesh.meshSize, 0.5);
  EXPECT_EQ(mesh.T.rows(), 8);
  EXPECT_EQ(mesh.T.cols(), 3);
}

// Faces and the Dirichlet node come from the elements, not from the numbering: the
// same mesh with its nodes numbered from the top right corner down gives the same faces.
TEST_F(MeshLoaderTest, NodesNumberedFromTheTopGiveTheSameFaces) {
  const std::string topDown =
      "9\n1 1 1\n2 0.5 1\n3 0 1\n4 1 0.5\n5 0.5 0.5\n6 0 0.5\n7 1 0\n8 0.5 0\n9 0 0\n";
  writeMeshFiles(1, 2, 1, topDown, "2\n9 7 3 8 5 6\n7 1 3 4 2 5\n");
  const Mesh mesh = load(1, 2, 1);
  expectMatrix(mesh.NBC, {{2, 5, 8, 1}, {6, 3, 0, 2}});
  expectMatrix(mesh.DBC, {{8, 0}});
  EXPECT_EQ(mesh.meshSize, 1.0);
}

// Line ends, separators, number notation, extra fields and the node number field
// do not change what is read.
TEST_F(MeshLoaderTest, SyntaxVariantsReadTheSameMesh) {
  struct Case {
    const char* label;
    std::string nodes;
    std::string elements;
  };
  const std::string crlfNodes =
      "9\r\n1 0 0\r\n2 0.5 0\r\n3 1 0\r\n4 0 0.5\r\n5 0.5 0.5\r\n6 1 0.5\r\n7 0 1\r\n"
      "8 0.5 1\r\n9 1 1\r\n";
  const Case cases[] = {
      {"CRLF line ends", crlfNodes, "2\r\n1 3 7 2 5 4\r\n3 9 7 6 8 5\r\n"},
      {"tabs, blanks and no final line end",
       "  9\n1\t0 0\n2   0.5\t0\n3 1 0\n4 0 0.5\n5 0.5 0.5\n6 1 0.5\n7 0 1\n8 0.5 1\n9 1 1",
       "2\n\t1 3 7 2 5 4  \n3 9 7 6 8 5"},
      {"exponent and other decimal notations",
       "9\n1 0.0 0e0\n2 5e-1 -0\n3 1.0 0\n4 0 .5\n5 +0.5 0.50\n6 1E0 0.5\n7 0 1.\n"
       "8 0.5 1\n9 1 1\n",
       twoQuadraticTriangles},
      {"extra fields and lines",
       "9 nodes\n1 0 0 extra\n2 0.5 0 0\n3 1 0\n4 0 0.5\n5 0.5 0.5\n"
       "6 1 0.5\n7 0 1\n8 0.5 1\n9 1 1\ntrailing text\n",
       "2 elements\n1 3 7 2 5 4 99\n3 9 7 6 8 5 x\nmore\n"},
      {"node numbers do not place nodes",
       "9\n7 0 0\n7 0.5 0\n1 1 0\n-4 0 0.5\n5 0.5 0.5\n6 1 0.5\n7 0 1\n8 0.5 1\n0 1 1\n",
       twoQuadraticTriangles},
  };
  writeMeshFiles(1, 2, 4, nineNodes, twoQuadraticTriangles);
  const Mesh plain = load(1, 2, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeMeshFiles(1, 2, 4, c.nodes, c.elements);
    const Mesh mesh = load(1, 2, 4);
    EXPECT_TRUE(sameMatrix(mesh.X, plain.X)) << mesh.X;
    EXPECT_TRUE(sameMatrix(mesh.T, plain.T)) << mesh.T;
    EXPECT_TRUE(sameMatrix(mesh.NBC, plain.NBC)) << mesh.NBC;
    EXPECT_TRUE(sameMatrix(mesh.DBC, plain.DBC)) << mesh.DBC;
    EXPECT_EQ(mesh.nOfNodes, 9);
    EXPECT_EQ(mesh.nOfElements, 2);
  }
}

// A missing file is reported once on standard output, and the error names the path
// composed from the configuration and the level.
TEST_F(MeshLoaderTest, MissingFileIsReportedOnceAndNamedInTheError) {
  struct Case {
    int elemType;
    int elemDegree;
    int H;
    const char* path;
  };
  const Case cases[] = {
      {0, 1, 5, "MeshData/Dalo_2D_quad_lin/Mesh5/Node_2D_quad_lin.dat"},
      {0, 2, 5, "MeshData/Dalo_2D_quad_quad/Mesh5/Node_2D_quad_quad.dat"},
      {1, 1, 5, "MeshData/Dalo_2D_tri_lin/Mesh5/Node_2D_tri_lin.dat"},
      {1, 2, 5, "MeshData/Dalo_2D_tri_quad/Mesh5/Node_2D_tri_quad.dat"},
      {0, 1, 12, "MeshData/Dalo_2D_quad_lin/Mesh12/Node_2D_quad_lin.dat"},
      {1, 1, -1, "MeshData/Dalo_2D_tri_lin/Mesh-1/Node_2D_tri_lin.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStdout();
    try {
      load(c.elemType, c.elemDegree, c.H);
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(std::string(error.what()), std::string(c.path) + ": cannot open the mesh file");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), fileNotFound);
  }
}

TEST_F(MeshLoaderTest, MissingElementFileIsReportedAfterTheNodeFileWasRead) {
  writeMeshFiles(1, 2, 5, nineNodes, twoQuadraticTriangles);
  std::filesystem::remove(scratch.path() /
                          "MeshData/Dalo_2D_tri_quad/Mesh5/Element_2D_tri_quad.dat");
  testing::internal::CaptureStdout();
  EXPECT_THROW(load(1, 2, 5), RunError);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), fileNotFound);
}

// Only two-dimensional meshes exist: 1D and 3D are announced on standard output,
// other dimensions silently, and none of them goes on to read a file.
TEST_F(MeshLoaderTest, OtherDimensionsPrintTheirMessageAndStop) {
  struct Case {
    int NSD;
    const char* message;
  };
  const Case cases[] = {
      {1, "1D not available, the code is implemented for 2D problems only\n"},
      {3, "3D not available, the code is implemented for 2D problems only.\n"},
      {0, ""},
      {4, ""},
  };
  writeMeshFiles(1, 2, 5, nineNodes, twoQuadraticTriangles);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.NSD);
    testing::internal::CaptureStdout();
    EXPECT_THROW(load(1, 2, 5, c.NSD), RunError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
}

// An element without mesh files, or a rule whose node count does not fit the
// element lines, is refused before any file is opened.
TEST_F(MeshLoaderTest, ElementWithoutMatchingRuleIsRefusedBeforeOpeningFiles) {
  struct Case {
    const char* label;
    int elemType;
    int elemDegree;
    int ruleType;
    int ruleDegree;
  };
  const Case cases[] = {
      {"cubic triangles", 1, 3, 1, 2},
      {"element type 2", 2, 1, 1, 1},
      {"quadratic triangles with the linear rule", 1, 2, 1, 1},
      {"linear quadrilaterals with the 8-node rule", 0, 1, 0, 2},
  };
  WorkingDirectory inScratch(scratch.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const GaussQuadrature gaussElem(2, c.ruleType, c.ruleDegree);
    testing::internal::CaptureStdout();
    EXPECT_THROW(Mesh().loadMeshData(2, c.elemType, c.elemDegree, 5, gaussElem), RunError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// The bad-file table of the whole program covers the messages; here the line
// numbers counted across CRLF line ends and the bound on a huge count.
TEST_F(MeshLoaderTest, ErrorsNameTheLineAlsoWithCrlfLineEnds) {
  writeMeshFiles(1, 2, 5, "3\r\n1 0 0\r\n2 0.5 0\r\n3 1\r\n", twoQuadraticTriangles);
  try {
    load(1, 2, 5);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(std::string(error.what()),
              "MeshData/Dalo_2D_tri_quad/Mesh5/Node_2D_tri_quad.dat:4: expected node number, x "
              "and y (an integer and two finite numbers)");
  }
}

TEST_F(MeshLoaderTest, HugeCountFailsWithoutReservingItsLines) {
  const std::string count = std::to_string(std::numeric_limits<int>::max());
  writeMeshFiles(1, 2, 5, nineNodes, count + "\n1 3 7 2 5 4\n3 9 7 6 8 5\n");
  try {
    load(1, 2, 5);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(std::string(error.what()),
              "MeshData/Dalo_2D_tri_quad/Mesh5/Element_2D_tri_quad.dat: line 1 announces " + count +
                  " elements but only 2 lines follow");
  }
}

}  // namespace

// A file may hold 1024 bytes for its first line and for each line of its count, in
// lines of any length: exactly that much is read, one byte more is refused unread.
TEST_F(MeshLoaderTest, FileSizeIsBoundedByTheCountNotByLineLengths) {
  const std::size_t allowed = (9 + 1) * 1024;
  const std::string firstLine = "9" + std::string(1022, ' ') + "\n";
  std::string atTheBound = firstLine + nineNodes.substr(2);
  atTheBound.insert(atTheBound.size() - 1, allowed - atTheBound.size(), ' ');
  ASSERT_EQ(atTheBound.size(), allowed);
  writeMeshFiles(1, 2, 5, atTheBound, twoQuadraticTriangles);
  writeMeshFiles(1, 2, 4, nineNodes, twoQuadraticTriangles);
  EXPECT_TRUE(sameMatrix(load(1, 2, 5).X, load(1, 2, 4).X));

  writeMeshFiles(1, 2, 5, atTheBound + "\n", twoQuadraticTriangles);
  try {
    load(1, 2, 5);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(std::string(error.what()),
              "MeshData/Dalo_2D_tri_quad/Mesh5/Node_2D_tri_quad.dat: the file is larger than line "
              "1's count of 9 nodes can justify: at most 10240 bytes (1024 for each line of the "
              "count and for line 1)");
  }
}
