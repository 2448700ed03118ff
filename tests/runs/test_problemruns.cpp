// Whole runs with --problem and --errors: the errors printed in their script-readable form,
// the value fixed at the origin taken from the exact solution, other problems as quiet as the
// model, unbalanced data refused before anything is written; and the convergence study that
// runs the program over the levels.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/poissonrun.h"
#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "meshvariants.h"
#include "problem/problem.h"
#include "solved_problems.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::binDir;
using testsupport::filesBelow;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::ScratchDir;
using testsupport::sectionsOf;
using testsupport::sourceDir;
using testsupport::writeFile;

fs::path poisson() { return binDir() / "poisson"; }

std::vector<std::string> runOptions(const ElementKind& element, int level, const fs::path& output,
                                    const std::string& problem) {
  return {"--element",     element.shapeWord,
          "--degree",      std::to_string(element.elementDegree),
          "--level",       std::to_string(level),
          "--output-root", output.string(),
          "--problem",     problem};
}

// A mesh with a hole solves a problem of its own (zero flux on the hole), whose solution is
// not the built-in one: --errors refuses it, naming an edge of the hole, while the full
// square's errors are printed.
TEST(ProblemRuns, ErrorsAreRefusedOnAMeshWithAHole) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const ScratchDir scratch;
    const Mesh full = solvedproblems::shippedMesh(element, 3);
    meshvariants::writeMeshFiles(full, scratch.path() / "full.nodes",
                                 scratch.path() / "full.elements");
    meshvariants::writeMeshFiles(meshvariants::withCentralHole(full, element.nOfCorners),
                                 scratch.path() / "holed.nodes", scratch.path() / "holed.elements");
    for (const std::string mesh : {"full", "holed"}) {
      const auto run = runProgram(poisson(), scratch.path(),
                                  {"--nodes", mesh + ".nodes", "--elements", mesh + ".elements",
                                   "--errors", "--output-root", "out-" + mesh});
      if (mesh == "full") {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        continue;
      }
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(run.err.find("--errors compares with the exact solution of the model problem, "
                             "which holds on the whole unit square, but the mesh has a hole or "
                             "a cut (its boundary edge from node "),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(scratch.path() / "out-holed"));
    }
  }
}

// The element file tells its element kind: without --element and --degree the run takes
// it; given, they must agree with it, and a clash says what the file holds.
TEST(ProblemRuns, TheElementFileDecidesTheElementKind) {
  const ScratchDir scratch;
  const fs::path mesh = sourceDir() / "MeshData/Dalo_2D_tri_quad/Mesh2";
  const std::vector<std::string> files = {
      "--nodes",       (mesh / "Node_2D_tri_quad.dat").string(),
      "--elements",    (mesh / "Element_2D_tri_quad.dat").string(),
      "--output-root", "out"};
  const auto clash =
      runProgram(poisson(), scratch.path(),
                 {files[0], files[1], files[2], files[3], "--element", "quad", "--degree", "1"});
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_EQ(clash.err, "poisson: error: the element file " + files[3] +
                           " has 6 nodes per element (6-node triangles); --element quad "
                           "--degree 1 expects 4 (leave them out: the file decides)\n");
  const auto taken = runProgram(poisson(), scratch.path(), files);
  EXPECT_EQ(taken.exitCode, 0) << taken.err;
  EXPECT_EQ(filesBelow(scratch.path() / "out"),
            (std::vector<std::string>{
                "Matlab_Postprocessing/Dalo_2D_tri_quad/Results_2D_tri_quad_Node_2D_tri_quad.dat",
                "vtkFiles/Dalo_2D_tri_quad/Results_2D_tri_quad_Node_2D_tri_quad.vtk"}));
}

TEST(ProblemRuns, AMissingLevelNamesTheCommandThatMakesIt) {
  const ScratchDir scratch;
  const auto run = runProgram(poisson(), scratch.path(),
                              {"--element", "quad", "--degree", "1", "--level", "4", "--mesh-root",
                               scratch.path().string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "File not found. Please try again \n");
  EXPECT_NE(run.err.find("cannot open the mesh file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; there is no mesh of level 4 for 4-node quadrilaterals: make it with "
                         "meshgen --element quad --degree 1 --level 4 --mesh-root " +
                         scratch.path().string() + " (build/bin/meshgen)\n"),
            std::string::npos)
      << run.err;
}

// u = 2 - x: the value 2 at the origin comes from the exact solution, and every element
// reproduces it, so the errors printed are rounding. The report is six "name value" lines.
TEST(ProblemRuns, ErrorsArePrintedAsNameValueLinesAndTheOriginHoldsTheExactValue) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const ScratchDir output;
    std::vector<std::string> args = runOptions(element, 2, output.path(), "offset");
    args.push_back("--errors");
    const auto run = runProgram(poisson(), sourceDir(), args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    std::istringstream lines(run.out);
    const char* names[] = {"mesh_size", "nodes",    "elements",
                           "L2_error",  "H1_error", "max_nodal_error"};
    std::vector<double> values;
    for (const char* expected : names) {
      std::string name;
      double value = -1.0;
      lines >> name >> value;
      EXPECT_EQ(name, expected);
      values.push_back(value);
    }
    std::string rest;
    EXPECT_FALSE(lines >> rest) << "more output: " << rest;
    EXPECT_EQ(values[0], 0.25);
    EXPECT_GT(values[1], 0.0);
    EXPECT_EQ(values[2], element.elementType == 1 ? 32 : 16);
    for (int i = 3; i < 6; ++i) EXPECT_LT(values[i], 1e-12) << names[i];

    const auto dat = sectionsOf(
        readFile(output.path() / "Matlab_Postprocessing" / ("Dalo" + configurationName(element)) /
                 ("Results" + configurationName(element) + "_Mesh2_offset.dat")));
    ASSERT_FALSE(dat.at("NODAL_SOLUTION_U").rows.empty());
    EXPECT_EQ(dat.at("NODAL_SOLUTION_U").rows[0].at(0), 2.0);  // node 1 is the origin
  }
}

// Errors that cannot be written (standard output on a full device) are a failed run, not a
// silent success.
TEST(ProblemRuns, ErrorsThatCannotBeWrittenFailTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const ScratchDir output;
  std::string command = "cd '" + sourceDir().string() + "' && '" + poisson().string() + "'";
  for (const std::string& arg : runOptions(elementCatalogue().front(), 2, output.path(), "model")) {
    command += " '" + arg + "'";
  }
  const fs::path err = output.path() / "stderr.txt";
  command += " --errors >/dev/full 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile(err), "poisson: error: cannot write the error norms to standard output\n");
}

TEST(ProblemRuns, OtherProblemsAreQuietWithoutErrorsOption) {
  const ScratchDir output;
  for (const char* problem : {"quadratic", "smooth", "varying"}) {
    SCOPED_TRACE(problem);
    const auto run = runProgram(poisson(), sourceDir(),
                                runOptions(elementCatalogue().back(), 3, output.path(), problem));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

// The model problem with the flux on x = 1 raised to 3/2: half a unit more leaves than
// enters, with no source to balance it. No built-in problem is unbalanced, so the run is
// made in-process with these data.
TEST(ProblemRuns, UnbalancedDataIsRefusedAndNothingIsWritten) {
  const ScratchDir output;
  ProblemFormulas unbalanced = problem2D::builtIn().front();
  unbalanced.name = "unbalanced";
  unbalanced.fluxOnRightSide = [](double, double) { return 1.5; };
  problem2D example(unbalanced);
  RunOptions options;
  options.elemType = 1;
  options.elemDegree = 1;
  options.meshRefinement = 2;
  options.meshRoot = sourceDir().string();
  options.outputRoot = output.path().string();
  std::ostringstream report;
  RunProgress progress(false, report);
  try {
    LinearSolver solver = linearSolverFor(options);
    runPoisson(options, example, solver, true, progress);
    ADD_FAILURE() << "the unbalanced run was not refused";
  } catch (const RunError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("the problem's data are not balanced: the source integrates to 0 "
                            "over the elements and the normal flux to 0.5 over the Neumann faces",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("they differ by 0.5"), std::string::npos) << message;
  }
  EXPECT_TRUE(filesBelow(output.path()).empty());
}

// The convergence study on three levels: a table of three rows for each of the four elements,
// the rates of the varying problem near the theory on the finest pair, and a PNG.
TEST(ConvergenceScript, PrintsATableForEveryElementAndSavesThePlot) {
  const ScratchDir work;
  const fs::path plot = work.path() / "study.png";
  const auto run = runProgram(sourceDir() / "scripts/convergence", work.path(),
                              {"--bin", binDir().string(), "--problem", "varying", "--first", "2",
                               "--last", "4", "--plot", plot.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const ElementKind& element : elementCatalogue()) {
    const int p = element.elementDegree;
    const std::string heading = std::string(element.label) + "s (expected rates: L2 " +
                                std::to_string(p + 1) + ", H1 " + std::to_string(p) + ")";
    const std::size_t at = run.out.find(heading);
    ASSERT_NE(at, std::string::npos) << heading;
    std::istringstream table(run.out.substr(at));
    std::string line;
    std::getline(table, line);  // the heading
    std::getline(table, line);  // the column names
    std::vector<std::vector<std::string>> rows;
    while (std::getline(table, line) && !line.empty()) {
      std::istringstream words(line);
      rows.emplace_back(std::istream_iterator<std::string>(words),
                        std::istream_iterator<std::string>());
    }
    ASSERT_EQ(rows.size(), 3u) << heading;
    EXPECT_EQ(rows[0][0], "2");
    EXPECT_EQ(rows[2][1], "6.2500e-02");
    EXPECT_NEAR(std::stod(rows[2][3]), p + 1, 0.2) << heading;
    EXPECT_NEAR(std::stod(rows[2][5]), p, 0.2) << heading;
  }
  EXPECT_EQ(readFile(plot).substr(0, 4), "\x89PNG");
}

TEST(ConvergenceScript, RefusesLevelsOutOfOrder) {
  const ScratchDir work;
  const auto run = runProgram(sourceDir() / "scripts/convergence", work.path(),
                              {"--bin", binDir().string(), "--first", "5", "--last", "3"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "convergence: the levels must satisfy 0 <= first <= last <= 12, not 5 and 3\n");
  EXPECT_TRUE(filesBelow(work.path()).empty());
}

}  // namespace
