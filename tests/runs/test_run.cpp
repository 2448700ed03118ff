// Whole runs of the solver: the configured run from the repository root (silent, u = x
// and gradient (1, 0) everywhere), the complete result files of the one-division mesh
// of every element configuration, and runs whose result files cannot be written.

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "element/elementcatalogue.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::binDir;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::ScratchDir;
using testsupport::sectionsOf;
using testsupport::sourceDir;
using testsupport::writeFile;

const std::string configuredVtk = "vtkFiles/Dalo_2D_tri_quad/Results_2D_tri_quad_Mesh5.vtk";
const std::string configuredDat =
    "Matlab_Postprocessing/Dalo_2D_tri_quad/Results_2D_tri_quad_Mesh5.dat";

// The default configuration (quadratic triangles, level 5) on the shipped mesh, run
// where `make run` runs it. It is named by options, so that the test holds whatever
// defaults the build itself was given. Test processes may
// run it at the same time: each replaces the files whole, so a reader always sees a
// complete file, and the files are left in place rather than removed beforehand.
class ConfiguredRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // File times come from a coarse clock; allow for it.
    started_ = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    run_ = runProgram(binDir() / "poisson", sourceDir(),
                      {"--element", "tri", "--degree", "2", "--level", "5"});
  }
  static bool writtenByThisRun(const std::string& path) {
    return fs::is_regular_file(sourceDir() / path) &&
           fs::last_write_time(sourceDir() / path) >= started_;
  }
  static fs::file_time_type started_;
  static testsupport::RunResult run_;
};

fs::file_time_type ConfiguredRun::started_;
testsupport::RunResult ConfiguredRun::run_;

TEST_F(ConfiguredRun, IsSilentAndWritesBothFiles) {
  EXPECT_EQ(run_.exitCode, 0);
  EXPECT_EQ(run_.out, "");
  EXPECT_EQ(run_.err, "");
  EXPECT_TRUE(writtenByThisRun(configuredVtk));
  EXPECT_TRUE(writtenByThisRun(configuredDat));
}

TEST_F(ConfiguredRun, DataFileHasTheCountsOfTheLevel5Mesh) {
  auto sections = sectionsOf(readFile(sourceDir() / configuredDat));
  const double nOfElements = sections["ELEMENTS"].value;
  EXPECT_EQ(sections["NODES"].value, 4225);
  EXPECT_EQ(sections["NODES"].rows.size(), 4225u);
  EXPECT_EQ(sections["NODES_PER_ELEMENT"].value, 6);
  EXPECT_EQ(nOfElements, 2048);
  EXPECT_EQ(sections["ELEMENTS"].rows.size(), 2048u);
  EXPECT_EQ(sections["NODAL_SOLUTION_U"].rows.size(), 4225u);
  EXPECT_EQ(sections["VELOCITY_VECTORS_AT_GAUSS_POINTS"].value, 7 * nOfElements);
  EXPECT_EQ(sections["VELOCITY_VECTORS_AT_GAUSS_POINTS"].rows.size(), 7 * 2048u);
  EXPECT_EQ(sections["ALL_GAUSS_POINTS"].value, 7 * nOfElements);
  EXPECT_EQ(sections["ALL_GAUSS_POINTS"].rows.size(), 7 * 2048u);
}

// The solve leaves rounding errors of about 1e-12 in U; a gradient divides them by
// the node spacing of 1/64, hence its looser bound.
const double uTolerance = 1e-11;
const double gradientTolerance = 1e-9;

TEST_F(ConfiguredRun, SolutionIsXAndEveryGradientIsOneZero) {
  auto sections = sectionsOf(readFile(sourceDir() / configuredDat));
  const auto& nodes = sections["NODES"].rows;
  const auto& U = sections["NODAL_SOLUTION_U"].rows;
  ASSERT_EQ(U.size(), nodes.size());
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    ASSERT_NEAR(U[n].at(0), nodes[n].at(0), uTolerance) << "node " << n;
  }
  for (const auto& gradient : sections["VELOCITY_VECTORS_AT_GAUSS_POINTS"].rows) {
    ASSERT_EQ(gradient.size(), 2u);
    ASSERT_NEAR(gradient[0], 1.0, gradientTolerance);
    ASSERT_NEAR(gradient[1], 0.0, gradientTolerance);
  }
  for (const auto& point : sections["ALL_GAUSS_POINTS"].rows) {
    ASSERT_TRUE(point.at(0) > 0 && point.at(0) < 1 && point.at(1) > 0 && point.at(1) < 1);
  }
}

TEST_F(ConfiguredRun, VtkFileHasUAndTheVectorOneZeroAtEveryPoint) {
  auto sections = sectionsOf(readFile(sourceDir() / configuredVtk));
  EXPECT_EQ(sections["POINTS"].value, 4225);
  EXPECT_EQ(sections["CELLS"].value, 2048);
  EXPECT_EQ(sections["POINT_DATA"].value, 4225);
  const auto& points = sections["POINTS"].rows;
  const auto& U = sections["LOOKUP_TABLE"].rows;
  const auto& vectors = sections["VECTORS"].rows;
  ASSERT_EQ(points.size(), 4225u);
  ASSERT_EQ(U.size(), 4225u);
  ASSERT_EQ(vectors.size(), 4225u);
  for (std::size_t n = 0; n < points.size(); ++n) {
    ASSERT_NEAR(U[n].at(0), points[n].at(0), uTolerance) << "node " << n;
    ASSERT_NEAR(vectors[n].at(0), 1.0, gradientTolerance) << "node " << n;
    ASSERT_NEAR(vectors[n].at(1), 0.0, gradientTolerance) << "node " << n;
    ASSERT_EQ(vectors[n].at(2), 0.0) << "node " << n;
  }
}

// "<folder>/Dalo<config>/Results<config>_Mesh<level><extension>".
std::string resultPath(const std::string& folder, const ElementKind& element, int level,
                       const std::string& extension) {
  const std::string config = configurationName(element);
  return folder + "/Dalo" + config + "/Results" + config + "_Mesh" + std::to_string(level) +
         extension;
}

// A scratch working directory with the mesh of one element and level (made by meshgen)
// and the result folders of that element.
class ScratchRun {
 public:
  ScratchRun(const ElementKind& element, int level)
      : vtkPath(resultPath("vtkFiles", element, level, ".vtk")),
        datPath(resultPath("Matlab_Postprocessing", element, level, ".dat")),
        options_{"--element", element.shapeWord,
                 "--degree",  std::to_string(element.elementDegree),
                 "--level",   std::to_string(level)} {
    const auto made =
        runProgram(binDir() / "meshgen", root(),
                   {std::to_string(element.elementType), std::to_string(element.elementDegree),
                    std::to_string(level), root().string()});
    if (made.exitCode != 0) throw std::runtime_error("meshgen failed: " + made.err);
    fs::create_directories(root() / fs::path(vtkPath).parent_path());
    fs::create_directories(root() / fs::path(datPath).parent_path());
  }
  const fs::path& root() const { return scratch_.path(); }
  testsupport::RunResult run() const { return runProgram(binDir() / "poisson", root(), options_); }
  // The run with a file size limit of a few kilobytes, past which a write fails.
  testsupport::RunResult runWithSmallFileSizeLimit() const {
    std::vector<std::string> args = {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"",
                                     (binDir() / "poisson").string()};
    args.insert(args.end(), options_.begin(), options_.end());
    return runProgram("/bin/sh", root(), args);
  }
  std::string read(const std::string& path) const { return readFile(root() / path); }

  const std::string vtkPath;
  const std::string datPath;

 private:
  ScratchDir scratch_;
  std::vector<std::string> options_;
};

// The expected files were written from the file layouts and the mesh conventions: the
// only numbers not known beforehand are the signs of the zeros that are rounding
// residues of the solve ("-0.0000000000000", which widens its whole block).
TEST(OneDivisionRun, WritesTheGoldenFilesByteForByte) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const ScratchRun scratch(element, 0);
    const auto result = scratch.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const fs::path golden = sourceDir() / "tests" / "golden";
    EXPECT_EQ(scratch.read(scratch.vtkPath),
              readFile(golden / fs::path(scratch.vtkPath).filename()));
    EXPECT_EQ(scratch.read(scratch.datPath),
              readFile(golden / fs::path(scratch.datPath).filename()));
  }
}

std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

struct FailureCase {
  const char* label;
  std::function<void(const ScratchRun&)> breakResults;  // applied after a first good run
  bool smallFileSizeLimit;
  const char* failedAction;  // in the message: "cannot <action> result file <path>: <reason>"
  int error;
};

const FailureCase failureCases[] = {
    {"file size limit reached while writing", [](const ScratchRun&) {}, true, "write", EFBIG},
    {"folder in place of the VTK file",
     [](const ScratchRun& s) {
       fs::remove(s.root() / s.vtkPath);
       writeFile(s.root() / s.vtkPath / "kept", "kept");
     },
     false, "replace", EISDIR},
    {"VTK folder missing",
     [](const ScratchRun& s) { fs::remove_all(s.root() / fs::path(s.vtkPath).parent_path()); },
     false, "create", ENOENT},
};

// The run stops with one message naming the VTK file and the reason; every result file
// that was there before is unchanged, and no temporary file is left behind.
TEST(UnwritableResults, FailTheRunAndKeepEarlierResultsIntact) {
  for (const FailureCase& c : failureCases) {
    SCOPED_TRACE(c.label);
    const ScratchRun scratch(*findElement(1, 2), 2);
    ASSERT_EQ(scratch.run().exitCode, 0);
    c.breakResults(scratch);
    const fs::path vtkDir = scratch.root() / fs::path(scratch.vtkPath).parent_path();
    const fs::path datDir = scratch.root() / fs::path(scratch.datPath).parent_path();
    const std::vector<std::string> vtkEntries = entriesOf(vtkDir);
    const std::string vtkBefore = c.smallFileSizeLimit ? scratch.read(scratch.vtkPath) : "";
    const std::string datBefore = scratch.read(scratch.datPath);

    const auto result = c.smallFileSizeLimit ? scratch.runWithSmallFileSizeLimit() : scratch.run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "poisson: error: cannot " + std::string(c.failedAction) +
                              " result file " + scratch.vtkPath + ": " + std::strerror(c.error) +
                              "\n");
    EXPECT_EQ(entriesOf(vtkDir), vtkEntries);
    EXPECT_EQ(entriesOf(datDir),
              std::vector<std::string>{fs::path(scratch.datPath).filename().string()});
    if (c.smallFileSizeLimit) {
      EXPECT_EQ(scratch.read(scratch.vtkPath), vtkBefore);
    }
    EXPECT_EQ(scratch.read(scratch.datPath), datBefore);
  }
}

// An output root that is a link to nothing is named as such, not as "File exists".
TEST(UnwritableResults, DanglingOutputRootLinkIsNamedAsSuch) {
  const ScratchDir scratch;
  fs::create_symlink("nowhere", scratch.path() / "out");
  const auto result =
      runProgram(binDir() / "poisson", scratch.path(),
                 {"--level", "1", "--mesh-root", sourceDir().string(), "--output-root", "out"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "poisson: error: the output root out is a link to nowhere, which does not exist: "
            "create its target or give another --output-root\n");
  EXPECT_FALSE(fs::exists(scratch.path() / "nowhere"));
}

}  // namespace
