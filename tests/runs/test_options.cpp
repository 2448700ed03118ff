// The command line of `poisson`: the run without arguments stays the configured run,
// the options select the element, the level, the mesh and where the results go, a bad
// command line is refused before anything is read or written, and --verbose reports
// progress on standard error only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::binDir;
using testsupport::filesBelow;
using testsupport::largestErrorAgainstX;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::ScratchDir;
using testsupport::sectionsOf;
using testsupport::sourceDir;

fs::path poisson() { return binDir() / "poisson"; }

// The mesh folder of one element and level in the shipped tree.
fs::path shippedMesh(const ElementKind& element, int level) {
  return sourceDir() / "MeshData" / ("Dalo" + configurationName(element)) /
         ("Mesh" + std::to_string(level));
}

std::vector<std::string> elementOptions(const ElementKind& element, int level) {
  return {"--element", element.shapeWord,    "--degree", std::to_string(element.elementDegree),
          "--level",   std::to_string(level)};
}

// The run without arguments, in a working directory laid out as the repository is:
// silent, exit 0 and the very bytes the configured run has always written.
TEST(NoArgumentRun, IsSilentAndWritesTheSameFilesByteForByte) {
  if (std::string(POISSON_BUILD_DEFAULTS) != "1 2 5") {
    GTEST_SKIP() << "this build's run without options is not the configured run";
  }
  const ElementKind& element = *findElement(1, 2);
  const ScratchDir scratch;
  fs::create_directories(scratch.path() / "MeshData/Dalo_2D_tri_quad");
  fs::create_directory_symlink(shippedMesh(element, 5),
                               scratch.path() / "MeshData/Dalo_2D_tri_quad/Mesh5");
  fs::create_directories(scratch.path() / "vtkFiles/Dalo_2D_tri_quad");
  fs::create_directories(scratch.path() / "Matlab_Postprocessing/Dalo_2D_tri_quad");

  const auto run = runProgram(poisson(), scratch.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const fs::path sums = sourceDir() / "tests/golden/Results_2D_tri_quad_Mesh5.sha256";
  const auto check = runProgram("sha256sum", scratch.path(), {"--check", sums.string()});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

// Each element and degree: the options pick the mesh folder of that element below the
// working directory and name the results after it; the solution is u = x.
TEST(ElementOptions, SelectTheMeshFolderAndResultNamesOfTheElement) {
  const int level = 1;
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const std::string config = configurationName(element);
    const ScratchDir scratch;
    const fs::path meshDir = scratch.path() / "MeshData" / ("Dalo" + config) / "Mesh1";
    fs::create_directories(meshDir.parent_path());
    fs::copy(shippedMesh(element, level), meshDir);
    fs::create_directories(scratch.path() / "vtkFiles" / ("Dalo" + config));
    fs::create_directories(scratch.path() / "Matlab_Postprocessing" / ("Dalo" + config));

    const auto run = runProgram(poisson(), scratch.path(), elementOptions(element, level));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::string vtk = "vtkFiles/Dalo" + config + "/Results" + config + "_Mesh1.vtk";
    const std::string dat =
        "Matlab_Postprocessing/Dalo" + config + "/Results" + config + "_Mesh1.dat";
    const std::vector<std::string> meshFiles = {
        "MeshData/Dalo" + config + "/Mesh1/Element" + config + ".dat",
        "MeshData/Dalo" + config + "/Mesh1/Node" + config + ".dat"};
    std::vector<std::string> expected = {dat, meshFiles[0], meshFiles[1], vtk};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesBelow(scratch.path()), expected);
    EXPECT_LT(largestErrorAgainstX(scratch.path() / dat), 1e-12);
  }
}

// The mesh tree of the repository read from elsewhere, the results sent to a folder
// that does not exist yet: it is made, with the result folders below it.
TEST(RootOptions, ReadBelowTheMeshRootAndWriteBelowANewOutputRoot) {
  const ScratchDir scratch;
  const auto run = runProgram(poisson(), scratch.path(),
                              {"--element", "quad", "--degree", "2", "--level", "2", "--mesh-root",
                               sourceDir().string(), "--output-root", "out/run1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(filesBelow(scratch.path()),
            (std::vector<std::string>{
                "out/run1/Matlab_Postprocessing/Dalo_2D_quad_quad/Results_2D_quad_quad_Mesh2.dat",
                "out/run1/vtkFiles/Dalo_2D_quad_quad/Results_2D_quad_quad_Mesh2.vtk"}));
  EXPECT_LT(
      largestErrorAgainstX(scratch.path() / "out/run1/Matlab_Postprocessing/"
                                            "Dalo_2D_quad_quad/Results_2D_quad_quad_Mesh2.dat"),
      1e-12);
}

// Mesh files of any name and place: the results are named after the node file, or
// after --name.
TEST(MeshFileOptions, SolveOnTheGivenFilesAndNameTheResultsPredictably) {
  const ElementKind& element = *findElement(1, 1);
  const ScratchDir scratch;
  fs::create_directories(scratch.path() / "my meshes");
  fs::copy_file(shippedMesh(element, 2) / "Node_2D_tri_lin.dat",
                scratch.path() / "my meshes/square.nodes");
  fs::copy_file(shippedMesh(element, 2) / "Element_2D_tri_lin.dat",
                scratch.path() / "my meshes/square.elements");
  const std::vector<std::string> files = {"--element",     "tri",
                                          "--degree",      "1",
                                          "--nodes",       "my meshes/square.nodes",
                                          "--elements",    "my meshes/square.elements",
                                          "--output-root", "."};
  auto named = files;
  named.insert(named.end(), {"--name", "trial"});
  ASSERT_EQ(runProgram(poisson(), scratch.path(), files).exitCode, 0);
  ASSERT_EQ(runProgram(poisson(), scratch.path(), named).exitCode, 0);
  EXPECT_EQ(filesBelow(scratch.path()),
            (std::vector<std::string>{
                "Matlab_Postprocessing/Dalo_2D_tri_lin/Results_2D_tri_lin_square.dat",
                "Matlab_Postprocessing/Dalo_2D_tri_lin/Results_2D_tri_lin_trial.dat",
                "my meshes/square.elements", "my meshes/square.nodes",
                "vtkFiles/Dalo_2D_tri_lin/Results_2D_tri_lin_square.vtk",
                "vtkFiles/Dalo_2D_tri_lin/Results_2D_tri_lin_trial.vtk"}));
  EXPECT_LT(
      largestErrorAgainstX(scratch.path() /
                           "Matlab_Postprocessing/Dalo_2D_tri_lin/Results_2D_tri_lin_square.dat"),
      1e-12);
}

struct BadCommandLine {
  std::vector<std::string> args;
  const char* message;  // the whole line on standard error
};

const BadCommandLine badCommandLines[] = {
    {{"--colour"}, "The following argument was not expected: --colour"},
    {{"extra"}, "The following argument was not expected: extra"},
    {{"--level"}, "--level: 1 required H:INT in [0 - 12] missing"},
    {{"--level", "13"}, "--level: Value 13 not in range 0 to 12"},
    {{"--level", "-1"}, "--level: Value -1 not in range 0 to 12"},
    {{"--level", "five"}, "--level: Value five not in range 0 to 12"},
    {{"--element", "hex"}, "--element: hex not in {tri,quad}"},
    {{"--degree", "3"}, "--degree: 3 not in {1,2}"},
    {{"--degree", "1.5"}, "--degree: 1.5 not in {1,2}"},
    {{"--nodes", "MeshData/Dalo_2D_tri_quad/Mesh1/Node_2D_tri_quad.dat"},
     "--nodes requires --elements"},
    {{"--elements", "MeshData/Dalo_2D_tri_quad/Mesh1/Element_2D_tri_quad.dat"},
     "--elements requires --nodes"},
    {{"--nodes", "missing.dat", "--elements",
      "MeshData/Dalo_2D_tri_quad/Mesh1/Element_2D_tri_quad.dat"},
     "--nodes: File does not exist: missing.dat"},
    {{"--nodes", "MeshData/Dalo_2D_tri_quad/Mesh1/Node_2D_tri_quad.dat", "--elements",
      "MeshData/Dalo_2D_tri_quad/Mesh1/Element_2D_tri_quad.dat", "--level", "1"},
     "--level excludes --nodes"},
    {{"--name", "../elsewhere"},
     "--name: expected a file name part without '/', not empty, '.' or '..'"},
    {{"--mesh-root", ""}, "--mesh-root: expected a folder, not an empty text"},
    {{"--problem", "heat"}, "--problem: heat not in {model,quadratic,smooth,varying,offset}"},
    {{"--solver", "cg"}, "--solver: cg not in {ldlt,cholmod,amg}"},
    {{"--solver", "amg", "--tolerance", "0"},
     "--tolerance: expected a number between 0 and 1, not 0"},
    {{"--solver", "amg", "--tolerance", "1"},
     "--tolerance: expected a number between 0 and 1, not 1"},
    {{"--solver", "amg", "--tolerance", "1e-3x"},
     "--tolerance: expected a number between 0 and 1, not 1e-3x"},
    {{"--solver", "amg", "--max-iterations", "0"},
     "--max-iterations: Value 0 not in range 1 to 2147483647"},
    {{"--tolerance", "1e-6"}, "--tolerance applies to --solver amg only"},
    {{"--solver", "cholmod", "--max-iterations", "5"},
     "--max-iterations applies to --solver amg only"},
};

// Refused with one line naming the option, a hint to --help and exit status 2; the
// working directory, a complete repository layout, is left exactly as it was.
TEST(BadCommandLine, IsRefusedWithTheOptionNamedAndNothingWritten) {
  const ScratchDir scratch;
  for (const char* config : {"_2D_tri_quad", "_2D_tri_lin"}) {
    fs::create_directories(scratch.path() / "vtkFiles" / ("Dalo" + std::string(config)));
    fs::create_directories(scratch.path() / "Matlab_Postprocessing" /
                           ("Dalo" + std::string(config)));
  }
  fs::create_directories(scratch.path() / "MeshData/Dalo_2D_tri_quad");
  fs::copy(shippedMesh(*findElement(1, 2), 1), scratch.path() / "MeshData/Dalo_2D_tri_quad/Mesh1");
  const std::vector<std::string> before = filesBelow(scratch.path());
  for (const BadCommandLine& c : badCommandLines) {
    SCOPED_TRACE(c.message);
    const auto run = runProgram(poisson(), scratch.path(), c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "poisson: error: " + std::string(c.message) + " (see poisson --help)\n");
    EXPECT_EQ(filesBelow(scratch.path()), before);
  }
}

TEST(HelpAndVersion, ListEveryOptionWithItsDefaultAndExitZero) {
  const ScratchDir scratch;
  const auto help = runProgram(poisson(), scratch.path(), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option :
       {"--element", "--degree", "--level", "--mesh-root", "--output-root", "--nodes", "--elements",
        "--name", "--problem", "--solver", "--tolerance", "--max-iterations", "--verbose",
        "--version", "--help"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  for (const char* shownDefault : {"=model", "=ldlt"}) {
    EXPECT_NE(help.out.find(shownDefault), std::string::npos) << shownDefault;
  }
  // The words --element and --degree take, right after the option, before the default.
  for (const char* shownWords : {"  --element {tri,quad}=", "  --degree {1,2}="}) {
    EXPECT_NE(help.out.find(shownWords), std::string::npos) << shownWords << "\n" << help.out;
  }
  const auto version = runProgram(poisson(), scratch.path(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("poisson ", 0), 0u) << version.out;
  EXPECT_TRUE(filesBelow(scratch.path()).empty());
}

// --verbose: a line on standard error as each stage ends and the table at the end;
// standard output and the result files are those of the silent run.
TEST(VerboseOption, ReportsStagesOnStandardErrorAndChangesNothingElse) {
  const ScratchDir scratch;
  const std::vector<std::string> quiet = {
      "--element",          "tri",           "--degree", "2", "--level", "3", "--mesh-root",
      sourceDir().string(), "--output-root", "quiet"};
  std::vector<std::string> verbose = quiet;
  verbose.back() = "verbose";
  verbose.push_back("--verbose");
  const auto quietRun = runProgram(poisson(), scratch.path(), quiet);
  const auto verboseRun = runProgram(poisson(), scratch.path(), verbose);
  ASSERT_EQ(quietRun.exitCode, 0);
  ASSERT_EQ(verboseRun.exitCode, 0);
  EXPECT_EQ(quietRun.err, "");
  EXPECT_EQ(verboseRun.out, quietRun.out);
  for (const char* line :
       {"poisson: read mesh done in ", "289 nodes, 128 elements", "poisson: assemble done in ",
        "K stores ", "poisson: solve done in ", "factor stores ", "poisson: gradients done in ",
        "poisson: stage times", "  total", "  peak memory"}) {
    EXPECT_NE(verboseRun.err.find(line), std::string::npos) << line << "\n" << verboseRun.err;
  }
  for (const std::string& file : filesBelow(scratch.path() / "quiet")) {
    EXPECT_EQ(readFile(scratch.path() / "verbose" / file),
              readFile(scratch.path() / "quiet" / file))
        << file;
  }
}

}  // namespace
