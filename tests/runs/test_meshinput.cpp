// Bad mesh input stops the whole program before any result file is opened: one
// message naming the file, the line and what was expected, a non-zero exit, and
// empty result directories. Also the dimension message of the 3D build.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/poissonrun.h"
#include "childprocess.h"
#include "common/runerror.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::binDir;
using testsupport::runProgram;
using testsupport::ScratchDir;

// Options naming the default configuration, whatever the build's own defaults are.
const std::vector<std::string> defaultConfiguration = {"--element", "tri",     "--degree",
                                                       "2",         "--level", "5"};
const std::string fileNotFound = "File not found. Please try again \n";
const std::string meshDir = "MeshData/Dalo_2D_tri_quad/Mesh5/";
const std::string nodeFile = meshDir + "Node_2D_tri_quad.dat";
const std::string elementFile = meshDir + "Element_2D_tri_quad.dat";
const std::string vtkDir = "vtkFiles/Dalo_2D_tri_quad";
const std::string matlabDir = "Matlab_Postprocessing/Dalo_2D_tri_quad";

// One division of the unit square into quadratic triangles; node k is on line k + 1.
const std::string nineNodes =
    "9\n1 0 0\n2 0.5 0\n3 1 0\n4 0 0.5\n5 0.5 0.5\n6 1 0.5\n7 0 1\n8 0.5 1\n9 1 1\n";
const std::string twoElements = "2\n1 3 7 2 5 4\n3 9 7 6 8 5\n";

// `text` with its 1-based line `number` replaced by `replacement`.
std::string withLine(const std::string& text, int number, const std::string& replacement) {
  std::istringstream in(text);
  std::string line;
  std::string result;
  for (int i = 1; std::getline(in, line); ++i) result += (i == number ? replacement : line) + "\n";
  return result;
}

// What stands in the place of a mesh file.
struct FileContent {
  enum Kind { absent, text, directory, link, fifo } kind;
  std::string content;  ///< the text, or the target of the link
};
FileContent text(const std::string& content) { return {FileContent::text, content}; }
const FileContent absent{FileContent::absent, ""};
const FileContent directory{FileContent::directory, ""};
const FileContent devZero{FileContent::link, "/dev/zero"};
const FileContent fifo{FileContent::fifo, ""};

void place(const fs::path& path, const FileContent& file) {
  if (file.kind == FileContent::text) testsupport::writeFile(path, file.content);
  if (file.kind == FileContent::directory) fs::create_directories(path);
  if (file.kind == FileContent::link) fs::create_symlink(file.content, path);
  if (file.kind == FileContent::fifo && ::mkfifo(path.c_str(), 0600) != 0) {
    throw std::runtime_error("cannot make a FIFO at " + path.string());
  }
}

struct BadMesh {
  const char* label;
  FileContent nodes;
  FileContent elements;
  std::string out;       ///< expected standard output
  std::string fragment;  ///< expected in the error message
};

std::vector<BadMesh> badMeshes() {
  const FileContent elements = text(twoElements);
  const auto node = [](int line, const std::string& replacement) {
    return text(withLine(nineNodes, line, replacement));
  };
  const auto element = [](int line, const std::string& replacement) {
    return text(withLine(twoElements, line, replacement));
  };
  const std::string badNode = ": expected node number, x and y";
  const std::string countOfNodes = ":1: expected the number of nodes, a positive integer";
  const std::string countOfElements = ":1: expected the number of elements, a positive integer";
  const std::string badElement = ":3: expected 6 node numbers";
  const std::string device = ": not a regular file but a character device";
  const std::string pipe = ": not a regular file but a FIFO";
  return {
      {"node file is /dev/zero", devZero, elements, "", nodeFile + device},
      {"node file is a FIFO without writer", fifo, elements, "", nodeFile + pipe},
      {"element file is /dev/zero", text(nineNodes), devZero, "", elementFile + device},
      {"element file is a FIFO without writer", text(nineNodes), fifo, "", elementFile + pipe},
      {"first line longer than 1024 characters", text(std::string(1024, ' ') + nineNodes), elements,
       "", nodeFile + ": line 1 is longer than 1024 characters"},
      {"file far larger than its count", text(nineNodes + std::string(1 << 20, '\n')), elements, "",
       nodeFile + ": the file is larger than line 1's count of 9 nodes can justify: at most 10240 "
                  "bytes (1024 for each line of the count and for line 1)"},
      {"no node file", absent, elements, fileNotFound, nodeFile + ": cannot open the mesh file"},
      {"node file is a directory", directory, elements, fileNotFound,
       nodeFile + ": cannot open the mesh file"},
      {"no element file", text(nineNodes), absent, fileNotFound,
       elementFile + ": cannot open the mesh file"},
      {"empty node file", text(""), elements, "", nodeFile + ": the file is empty"},
      {"count is a word", node(1, "nine"), elements, "", nodeFile + countOfNodes},
      {"count is zero", node(1, "0"), elements, "", nodeFile + countOfNodes},
      {"count is negative", node(1, "-9"), elements, "", nodeFile + countOfNodes},
      {"count has a decimal point", node(1, "9.0"), elements, "", nodeFile + countOfNodes},
      {"count beyond int", node(1, "99999999999"), elements, "", nodeFile + countOfNodes},
      {"huge count", node(1, "2000000000"), elements, "",
       nodeFile + ": line 1 announces 2000000000 nodes but only 9 lines follow"},
      {"one node line fewer than the count", node(1, "10"), elements, "",
       nodeFile + ": line 1 announces 10 nodes but only 9 lines follow"},
      {"y missing", node(6, "5 0.5"), elements, "", nodeFile + ":6" + badNode},
      {"x not a number", node(6, "5 abc 0.5"), elements, "", nodeFile + ":6" + badNode},
      {"x with trailing letters", node(6, "5 0.5x 0.5"), elements, "", nodeFile + ":6" + badNode},
      {"node number not an integer", node(6, "5.0 0.5 0.5"), elements, "",
       nodeFile + ":6" + badNode},
      {"infinite x", node(6, "5 inf 0.5"), elements, "", nodeFile + ":6" + badNode},
      {"y not a number", node(6, "5 0.5 nan"), elements, "", nodeFile + ":6" + badNode},
      {"x overflows", node(6, "5 1e999 0.5"), elements, "", nodeFile + ":6" + badNode},
      {"blank node line", node(6, ""), elements, "", nodeFile + ":6" + badNode},
      {"corner 1e-6 beside the origin", node(2, "1 1e-6 0"), elements, "",
       elementFile + ": no element edge lies on the side x = 0"},
      {"upper right corner inside the square", node(10, "9 0.9 1"), elements, "",
       elementFile + ": no element edge lies on the side x = 1"},
      {"element count is a word", text(nineNodes), element(1, "two"), "",
       elementFile + countOfElements},
      {"one element line fewer than the count", text(nineNodes), element(1, "3"), "",
       elementFile + ": line 1 announces 3 elements but only 2 lines follow"},
      {"element node missing", text(nineNodes), element(3, "3 9 7 6 8"), "",
       elementFile + badElement},
      {"element node not an integer", text(nineNodes), element(3, "3 9 7 6 8 5.0"), "",
       elementFile + badElement},
      {"element node above the node count", text(nineNodes), element(3, "3 9 7 6 8 10"), "",
       elementFile + ":3: node number 10 is outside 1 .. 9"},
      {"element node zero", text(nineNodes), element(3, "0 9 7 6 8 5"), "",
       elementFile + ":3: node number 0 is outside 1 .. 9"},
      {"element node negative", text(nineNodes), element(2, "1 3 -7 2 5 4"), "",
       elementFile + ":2: node number -7 is outside 1 .. 9"},
  };
}

bool isEmptyDirectory(const fs::path& dir) { return fs::is_directory(dir) && fs::is_empty(dir); }

TEST(BadMeshInput, StopsTheRunWithOneMessageAndNoResultFile) {
  for (const BadMesh& c : badMeshes()) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    fs::create_directories(scratch.path() / vtkDir);
    fs::create_directories(scratch.path() / matlabDir);
    fs::create_directories(scratch.path() / meshDir);
    place(scratch.path() / nodeFile, c.nodes);
    place(scratch.path() / elementFile, c.elements);
    const auto result = runProgram(binDir() / "poisson", scratch.path(), defaultConfiguration);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err.rfind("poisson: error: " + c.fragment, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(isEmptyDirectory(scratch.path() / vtkDir));
    EXPECT_TRUE(isEmptyDirectory(scratch.path() / matlabDir));
  }
}

// A device that never ends is refused by its kind, before anything is read: the run
// stays small (reading /dev/zero went on until the memory ran out). The program's own
// libraries (Gmsh's the largest) take some tens of MiB, more under the sanitizers.
TEST(BadMeshInput, DeviceAsMeshFileIsRefusedWithoutReadingIt) {
  ScratchDir scratch;
  fs::create_directories(scratch.path() / meshDir);
  place(scratch.path() / nodeFile, devZero);
  place(scratch.path() / elementFile, text(twoElements));
  testsupport::ChildProcess run(binDir() / "poisson", scratch.path(), defaultConfiguration, 300);
  const testsupport::ChildEnd end = run.wait();
  EXPECT_TRUE(end.exitedWith(1));
  EXPECT_LT(end.maxResidentKiB, 256 * 1024);
}

// Runs given the dimension 3 have element and face rules but no mesh: the loader says
// so and stops. (Dimension 1 stops earlier, at its face rule; the loader's 1D message is
// checked in the loader's own tests.) The command line offers two dimensions only, so
// these runs are made through the run's options directly.
testsupport::RunResult runInDimension(int nsd, const fs::path& workDir) {
  const testsupport::WorkingDirectory inScratch(workDir);
  RunOptions options;
  options.spatialDimension = nsd;
  options.elemType = 1;
  options.elemDegree = 1;
  std::ostringstream progressText;
  RunProgress progress(false, progressText);
  testing::internal::CaptureStdout();
  testsupport::RunResult result{0, "", ""};
  try {
    runPoisson(options, progress);
  } catch (const RunError& error) {
    result = {1, "", error.what()};
  }
  result.out = testing::internal::GetCapturedStdout();
  return result;
}

TEST(UnsupportedDimension, ThreeDimensionalRunPrintsTheLoaderMessageAndFails) {
  ScratchDir scratch;
  const auto result = runInDimension(3, scratch.path());
  EXPECT_EQ(result.out, "3D not available, the code is implemented for 2D problems only.\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(UnsupportedDimension, OneDimensionalRunFailsWithoutReadingAMesh) {
  ScratchDir scratch;
  const auto result = runInDimension(1, scratch.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.find("File not found"), std::string::npos) << result.out;
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

}  // namespace
