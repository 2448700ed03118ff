// Whole runs shared out among MPI ranks: on 2, 3 and 4 ranks (more than the machine's
// cores), on structured and unstructured meshes of all four elements, the results equal
// the one-process amg run's to the solver's tolerance, in the same layout and order, and
// are written once; meshes with fewer elements along a side than ranks, a problem file,
// a failure on one rank alone, and a mesh whose system would be singular.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "element/elementcatalogue.h"
#include "mpiruns.h"
#include "solvers/linearsolver.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::binDir;
using testsupport::filesBelow;
using testsupport::haveLauncher;
using testsupport::largestDifference;
using testsupport::runOnRanks;
using testsupport::runProgram;
using testsupport::ScratchDir;
using testsupport::sourceDir;

// How many errors the ranks reported on standard error.
size_t errorReports(const std::string& err) {
  size_t reports = 0;
  for (auto at = err.find("poisson: error: "); at != std::string::npos;
       at = err.find("poisson: error: ", at + 1))
    ++reports;
  return reports;
}

bool canRunDistributed() {
  return LinearSolver::isBuilt(LinearSolver::Method::amg) && haveLauncher();
}

// The mesh of one case: a level of the shipped tree, or node and element files.
struct MeshCase {
  std::string label;
  std::vector<std::string> options;
  std::string datName;  // the data file's path below the output root
};

std::string datPath(const ElementKind& element, const std::string& name) {
  const std::string config = configurationName(element);
  return "Matlab_Postprocessing/Dalo" + config + "/Results" + config + "_" + name + ".dat";
}

MeshCase shippedLevel(const ElementKind& element, int level) {
  return {"level " + std::to_string(level),
          {"--element", element.shapeWord, "--degree", std::to_string(element.elementDegree),
           "--level", std::to_string(level), "--mesh-root", sourceDir().string()},
          datPath(element, "Mesh" + std::to_string(level))};
}

// An unstructured mesh of the unit square made with Gmsh, when meshgen has it.
bool gmshMesh(const ElementKind& element, const fs::path& dir, MeshCase& mesh) {
  const fs::path nodes = dir / ("nodes" + configurationName(element) + ".dat");
  const fs::path elements = dir / ("elements" + configurationName(element) + ".dat");
  const auto made = runProgram(
      binDir() / "meshgen", dir,
      {"gmsh", "--element", element.shapeWord, "--degree", std::to_string(element.elementDegree),
       "--size", "0.15", "--nodes", nodes.string(), "--elements", elements.string()});
  if (made.exitCode != 0) return false;
  mesh = {"unstructured",
          {"--nodes", nodes.string(), "--elements", elements.string()},
          datPath(element, nodes.stem().string())};
  return true;
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// The run on `ranks` ranks against the one-process run, both with amg: U and the gradients
// to the solver's tolerance, the mesh and the Gauss points exactly, and two files only.
void expectSameAsOneProcess(const fs::path& dir, const MeshCase& mesh, int ranks,
                            const std::vector<std::string>& extra = {}) {
  SCOPED_TRACE(mesh.label + " on " + std::to_string(ranks) + " ranks");
  const std::vector<std::string> amg = with({"--solver", "amg"}, extra);
  const auto single = runProgram(binDir() / "poisson", dir,
                                 with(with(mesh.options, amg), {"--output-root", "one"}));
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const std::string out = "n" + std::to_string(ranks);
  const auto shared = runOnRanks(ranks, dir, with(with(mesh.options, amg), {"--output-root", out}));
  ASSERT_EQ(shared.exitCode, 0) << shared.err;
  EXPECT_EQ(shared.out + shared.err, "");
  const fs::path a = dir / "one" / mesh.datName, b = dir / out / mesh.datName;
  EXPECT_LT(largestDifference(a, b, "NODAL_SOLUTION_U"), 1e-9);
  EXPECT_LT(largestDifference(a, b, "VELOCITY_VECTORS_AT_GAUSS_POINTS"), 1e-7);
  for (const char* exact : {"NODES", "ELEMENTS", "ALL_GAUSS_POINTS"}) {
    EXPECT_EQ(largestDifference(a, b, exact), 0.0) << exact;
  }
  EXPECT_EQ(filesBelow(dir / out).size(), 2u);
  fs::remove_all(dir / out);
}

TEST(DistributedRuns, TwoThreeAndFourRanksGiveTheOneProcessResultOnAllFourElements) {
  if (!canRunDistributed()) GTEST_SKIP() << "no amg or no MPI launcher in this build";
  const ScratchDir scratch;
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    std::vector<MeshCase> meshes = {shippedLevel(element, 4)};
    MeshCase unstructured;
    if (gmshMesh(element, scratch.path(), unstructured)) meshes.push_back(unstructured);
    for (const MeshCase& mesh : meshes) {
      for (int ranks : {2, 3, 4}) expectSameAsOneProcess(scratch.path(), mesh, ranks);
    }
  }
}

// Four ranks on two elements along a side (some ranks get one element, or none), and
// three ranks on the two triangles of level 0; the varying problem, whose solution no
// element reproduces, with its errors reported once.
TEST(DistributedRuns, MoreRanksThanElementsAlongASide) {
  if (!canRunDistributed()) GTEST_SKIP() << "no amg or no MPI launcher in this build";
  const ScratchDir scratch;
  expectSameAsOneProcess(scratch.path(), shippedLevel(*findElement(0, 2), 1), 4);
  expectSameAsOneProcess(scratch.path(), shippedLevel(*findElement(1, 1), 1), 4,
                         {"--problem", "varying", "--name", "Mesh1"});
  const auto errors = runOnRanks(3, scratch.path(),
                                 with(shippedLevel(*findElement(1, 2), 1).options,
                                      {"--solver", "amg", "--errors", "--output-root", "e"}));
  ASSERT_EQ(errors.exitCode, 0) << errors.err;
  EXPECT_EQ(errors.out.rfind("mesh_size ", 0), 0u) << errors.out;
  EXPECT_EQ(errors.out.find("mesh_size ", 1), std::string::npos) << errors.out;
}

// A problem file of its own domain, with value, flux and Robin boundaries.
TEST(DistributedRuns, AProblemFileRunsOnSeveralRanks) {
  if (!canRunDistributed()) GTEST_SKIP() << "no amg or no MPI launcher in this build";
  const ScratchDir scratch;
  const fs::path problem = sourceDir() / "examples" / "mixed" / "mixed.toml";
  const std::vector<std::string> options = {"--problem-file", problem.string(), "--solver", "amg",
                                            "--errors"};
  const auto single =
      runProgram(binDir() / "poisson", scratch.path(), with(options, {"--output-root", "one"}));
  if (single.err.find("cannot read Gmsh files") != std::string::npos) GTEST_SKIP() << single.err;
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const auto shared = runOnRanks(3, scratch.path(), with(options, {"--output-root", "three"}));
  ASSERT_EQ(shared.exitCode, 0) << shared.err;
  EXPECT_EQ(shared.out.size(), single.out.size());
  const std::vector<std::string> files = filesBelow(scratch.path() / "three");
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& file : files) {
    if (fs::path(file).extension() != ".dat") continue;
    const fs::path a = scratch.path() / "one" / file, b = scratch.path() / "three" / file;
    EXPECT_LT(largestDifference(a, b, "NODAL_SOLUTION_U"), 1e-8);
    EXPECT_EQ(largestDifference(a, b, "NODES"), 0.0);
  }
}

// A formula that fails at a point of one rank's piece only: that rank tells why, once,
// the others stop with it, and nothing is written.
TEST(DistributedRuns, AFailureOnOneRankStopsAllAndIsReportedOnce) {
  if (!canRunDistributed()) GTEST_SKIP() << "no amg or no MPI launcher in this build";
  const ScratchDir scratch;
  const fs::path mesh = sourceDir() / "examples" / "mixed" / "mixed.msh";
  testsupport::writeFile(scratch.path() / "bad.toml",
                         "conductivity = \"1\"\nsource = \"x > 1.9 ? sqrt(-1) : 0\"\n"
                         "[mesh]\nfile = \"" +
                             mesh.string() +
                             "\"\n"
                             "[boundary.all]\nwhere = \"1\"\nvalue = \"0\"\n");
  const auto run = runOnRanks(
      3, scratch.path(), {"--problem-file", "bad.toml", "--solver", "amg", "--output-root", "out"});
  if (run.err.find("cannot read Gmsh files") != std::string::npos) GTEST_SKIP() << run.err;
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(errorReports(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find("source"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(scratch.path() / "out"));
}

// A node that no element joins to the value node makes the system singular: the ranks
// refuse it with the one-process message, before they split the mesh, not with a solve
// that does not converge.
TEST(DistributedRuns, ANodeApartFromTheValueNodeIsRefusedAsInOneProcess) {
  if (!canRunDistributed()) GTEST_SKIP() << "no amg or no MPI launcher in this build";
  const ScratchDir scratch;
  const fs::path level = sourceDir() / "MeshData" / "Dalo_2D_tri_lin" / "Mesh2";
  const std::string nodes = testsupport::readFile(level / "Node_2D_tri_lin.dat");
  // The count line 25 becomes 26, and node 26 lies inside the square, in no element.
  ASSERT_EQ(nodes.rfind("25\n", 0), 0u);
  testsupport::writeFile(scratch.path() / "nodes.dat", "26\n" + nodes.substr(3) + "26 0.5 0.6\n");
  fs::copy_file(level / "Element_2D_tri_lin.dat", scratch.path() / "elements.dat");
  const auto run =
      runOnRanks(2, scratch.path(),
                 {"--element", "tri", "--degree", "1", "--nodes", "nodes.dat", "--elements",
                  "elements.dat", "--solver", "amg", "--output-root", "out"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(errorReports(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find("poisson: error: the linear system is singular: node 26 at (0.5, 0.6) "
                         "is not joined through elements to node 1 at (0, 0), the node whose "
                         "value is prescribed\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(scratch.path() / "out"));
}

// The .vtu pieces of a run on more ranks are removed when a run on fewer writes its
// .pvtu beside them: the folder holds the pieces that the .pvtu names, and no others.
TEST(DistributedRuns, ARunOnFewerRanksRemovesTheStalePieces) {
  if (!canRunDistributed()) GTEST_SKIP() << "no amg or no MPI launcher in this build";
  const ScratchDir scratch;
  const ElementKind& element = elementCatalogue().front();
  const std::vector<std::string> options =
      with(shippedLevel(element, 3).options,
           {"--solver", "amg", "--format", "vtu", "--output-root", "."});
  const fs::path folder = scratch.path() / "vtkFiles" / ("Dalo" + configurationName(element));
  const std::string stem = "Results" + configurationName(element) + "_Mesh3";
  const auto pieces = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(runOnRanks(3, scratch.path(), options).exitCode, 0);
  EXPECT_EQ(pieces(), (std::vector<std::string>{stem + ".pvtu", stem + "_piece0.vtu",
                                                stem + "_piece1.vtu", stem + "_piece2.vtu"}));
  const auto single = runProgram(binDir() / "poisson", scratch.path(), options);
  ASSERT_EQ(single.exitCode, 0) << single.err;
  EXPECT_EQ(pieces(), (std::vector<std::string>{stem + ".pvtu", stem + "_piece0.vtu"}));
  EXPECT_EQ(testsupport::readFile(folder / (stem + ".pvtu")).find("_piece1"), std::string::npos);
}

}  // namespace
