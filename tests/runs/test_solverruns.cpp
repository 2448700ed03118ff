// Whole runs of `poisson` with each solver: every solver reproduces u = x on all four
// elements, a run on two MPI ranks writes the single-process result once and reports
// once, a solver that fails (its iteration cap reached) stops the run with nothing
// written, and a solver that runs in one process refuses to be started on several.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
using testsupport::haveLauncher;
using testsupport::largestDifference;
using testsupport::largestErrorAgainstX;
using testsupport::readFile;
using testsupport::runOnRanks;
using testsupport::runProgram;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::sectionsOf;
using testsupport::sourceDir;

const char* const solvers[] = {"ldlt", "cholmod", "amg"};

fs::path poisson() { return binDir() / "poisson"; }

// A run on the shipped mesh of the element and level, its results below `output`.
std::vector<std::string> runOptions(const ElementKind& element, int level,
                                    const std::string& output) {
  return {"--element",     element.shapeWord,
          "--degree",      std::to_string(element.elementDegree),
          "--level",       std::to_string(level),
          "--mesh-root",   sourceDir().string(),
          "--output-root", output};
}

std::vector<std::string> plus(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

std::string datFile(const ElementKind& element, int level) {
  const std::string config = configurationName(element);
  return "Matlab_Postprocessing/Dalo" + config + "/Results" + config + "_Mesh" +
         std::to_string(level) + ".dat";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool isEmptyOrMissing(const fs::path& dir) {
  return !fs::exists(dir) ||
         fs::recursive_directory_iterator(dir) == fs::recursive_directory_iterator();
}

TEST(SolverRuns, EverySolverReproducesTheLinearSolutionOnAllFourElements) {
  const ScratchDir scratch;
  for (const char* solver : solvers) {
    if (!LinearSolver::isBuilt(LinearSolver::methodNamed(solver))) continue;
    for (const ElementKind& element : elementCatalogue()) {
      SCOPED_TRACE(std::string(solver) + ", " + element.label);
      const std::string output = std::string(solver) + configurationName(element);
      const auto run = runProgram(poisson(), scratch.path(),
                                  plus(runOptions(element, 3, output), {"--solver", solver}));
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out + run.err, "");
      EXPECT_LT(largestErrorAgainstX(scratch.path() / output / datFile(element, 3)), 1e-10);
    }
  }
}

// The value of one "name value" line of the --errors report.
double reported(const std::string& report, const std::string& name) {
  const std::size_t at = report.find(name + " ");
  return at == std::string::npos ? NAN : std::stod(report.substr(at + name.size() + 1));
}

// The varying problem, which no element reproduces: every solver's errors on levels 4
// and 5 are LDLT's to a small fraction, and fall at the element's rates (h^(p+1) in L2,
// h^p in H1, p the degree; linear triangles' L2 error carries the h^2 log(1/h) error of
// the one fixed node, hence the margin).
TEST(SolverRuns, EverySolverConvergesOnTheVaryingProblemAsLdltDoes) {
  const ScratchDir scratch;
  for (const ElementKind& element : elementCatalogue()) {
    double ldltErrors[2][2] = {};
    for (const char* solver : solvers) {
      if (!LinearSolver::isBuilt(LinearSolver::methodNamed(solver))) continue;
      SCOPED_TRACE(std::string(solver) + ", " + element.label);
      double errors[2][2];  // [level 4 or 5][L2 or H1]
      for (int level : {4, 5}) {
        const auto run = runProgram(poisson(), scratch.path(),
                                    plus(runOptions(element, level, "out"),
                                         {"--solver", solver, "--problem", "varying", "--errors"}));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        errors[level - 4][0] = reported(run.out, "L2_error");
        errors[level - 4][1] = reported(run.out, "H1_error");
      }
      if (std::string(solver) == "ldlt")
        std::copy(&errors[0][0], &errors[0][0] + 4, &ldltErrors[0][0]);
      for (int norm : {0, 1}) {
        const double rate = std::log2(errors[0][norm] / errors[1][norm]);
        EXPECT_NEAR(rate, element.elementDegree + 1 - norm, 0.25) << (norm == 0 ? "L2" : "H1");
        for (int level : {0, 1}) {
          EXPECT_NEAR(errors[level][norm], ldltErrors[level][norm], 1e-6 * ldltErrors[level][norm]);
        }
      }
    }
  }
}

TEST(SolverRuns, VerboseReportTellsIterationsAndResidualOfAmg) {
  if (!LinearSolver::isBuilt(LinearSolver::Method::amg)) GTEST_SKIP() << "no amg in this build";
  const ScratchDir scratch;
  const ElementKind& element = *findElement(0, 1);
  const auto run = runProgram(poisson(), scratch.path(),
                              plus(runOptions(element, 4, "out"), {"--solver", "amg", "-v"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(" iterations, relative residual "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(", 1 rank\n"), std::string::npos) << run.err;
}

// Two ranks share the rows of the reduced system; the first writes the files. They hold
// the single-process solution to the solver's tolerance and the same mesh exactly, and
// the progress is reported once.
TEST(SolverRuns, TwoMpiRanksWriteTheSingleProcessResultOnce) {
  if (!LinearSolver::isBuilt(LinearSolver::Method::amg) || !haveLauncher()) {
    GTEST_SKIP() << "no amg or no MPI launcher in this build";
  }
  const ScratchDir scratch;
  const ElementKind& element = *findElement(1, 2);
  const int level = 5;
  const auto single = runProgram(poisson(), scratch.path(),
                                 plus(runOptions(element, level, "one"), {"--solver", "amg"}));
  ASSERT_EQ(single.exitCode, 0) << single.err;
  const auto shared = runOnRanks(
      2, scratch.path(), plus(runOptions(element, level, "two"), {"--solver", "amg", "-v"}));
  ASSERT_EQ(shared.exitCode, 0) << shared.err;
  EXPECT_EQ(occurrences(shared.err, "poisson: solve done in "), 1u) << shared.err;
  EXPECT_NE(shared.err.find(", 2 ranks\n"), std::string::npos) << shared.err;
  const fs::path one = scratch.path() / "one" / datFile(element, level);
  const fs::path two = scratch.path() / "two" / datFile(element, level);
  EXPECT_LT(largestDifference(one, two, "NODAL_SOLUTION_U"), 1e-9);
  EXPECT_LT(largestDifference(one, two, "VELOCITY_VECTORS_AT_GAUSS_POINTS"), 1e-7);
  EXPECT_EQ(largestDifference(one, two, "NODES"), 0.0);
  EXPECT_EQ(largestDifference(one, two, "ALL_GAUSS_POINTS"), 0.0);
  EXPECT_LT(largestErrorAgainstX(two), 1e-9);
}

// The solver's own verdict stops the run: one iteration cannot reach 1e-10. On one
// process and on two, the message comes once and no result file is written.
TEST(SolverRuns, IterationCapReachedStopsTheRunWithNothingWritten) {
  if (!LinearSolver::isBuilt(LinearSolver::Method::amg) || !haveLauncher()) {
    GTEST_SKIP() << "no amg or no MPI launcher in this build";
  }
  const ScratchDir scratch;
  const ElementKind& element = *findElement(1, 1);
  const std::vector<std::string> capped = {"--solver", "amg", "--max-iterations", "1"};
  const auto single =
      runProgram(poisson(), scratch.path(), plus(runOptions(element, 4, "one"), capped));
  EXPECT_EQ(single.exitCode, 1);
  EXPECT_EQ(single.out, "");
  EXPECT_EQ(
      single.err.rfind("poisson: error: the solver amg did not converge: relative residual ", 0),
      0u)
      << single.err;
  EXPECT_EQ(occurrences(single.err, "\n"), 1u) << single.err;
  EXPECT_NE(single.err.find(" after 1 iterations (at most 1, tolerance 1.00e-10)\n"),
            std::string::npos)
      << single.err;
  const auto shared = runOnRanks(2, scratch.path(), plus(runOptions(element, 4, "two"), capped));
  EXPECT_NE(shared.exitCode, 0);
  EXPECT_EQ(occurrences(shared.err, "poisson: error: the solver amg did not converge"), 1u)
      << shared.err;
  EXPECT_TRUE(isEmptyOrMissing(scratch.path() / "one"));
  EXPECT_TRUE(isEmptyOrMissing(scratch.path() / "two"));
}

// Bad input stops every rank alike; the first one speaks for all.
TEST(SolverRuns, BadInputOnTwoMpiRanksIsReportedOnce) {
  if (!LinearSolver::isBuilt(LinearSolver::Method::amg) || !haveLauncher()) {
    GTEST_SKIP() << "no amg or no MPI launcher in this build";
  }
  const ScratchDir scratch;
  const auto run = runOnRanks(
      2, scratch.path(),
      {"--solver", "amg", "--level", "3", "--mesh-root", "missing", "--output-root", "out"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.out, "File not found. Please try again \n");
  EXPECT_EQ(occurrences(run.err, "poisson: error: "), 1u) << run.err;
  EXPECT_NE(run.err.find("cannot open the mesh file"), std::string::npos) << run.err;
  EXPECT_TRUE(isEmptyOrMissing(scratch.path() / "out"));
}

TEST(SolverRuns, OneProcessSolversRefuseSeveralProcessesWithNothingWritten) {
  if (!haveLauncher()) GTEST_SKIP() << "no MPI launcher in this build";
  const ScratchDir scratch;
  const ElementKind& element = *findElement(1, 2);
  for (const char* solver : {"ldlt", "cholmod"}) {
    SCOPED_TRACE(solver);
    if (!LinearSolver::isBuilt(LinearSolver::methodNamed(solver))) continue;
    const auto run =
        runOnRanks(2, scratch.path(), plus(runOptions(element, 2, "out"), {"--solver", solver}));
    EXPECT_NE(run.exitCode, 0);
    const std::string message = "poisson: error: the solver " + std::string(solver) +
                                " runs in one process, not on 2: start it without mpirun, or "
                                "choose --solver amg\n";
    EXPECT_EQ(occurrences(run.err, message), 1u) << run.err;
  }
  EXPECT_TRUE(isEmptyOrMissing(scratch.path() / "out"));
}

// A build without a solver refuses it by name, with the packages to install, and writes
// nothing.
TEST(SolverRuns, ASolverMissingFromTheBuildIsRefusedNamingItsPackages) {
  struct Missing {
    const char* solver;
    const char* packages;
  };
  const Missing optional[] = {{"cholmod", "libsuitesparse-dev libopenblas-dev"},
                              {"amg", "libhypre-dev"}};
  const ScratchDir scratch;
  const ElementKind& element = *findElement(1, 2);
  int missing = 0;
  for (const Missing& c : optional) {
    if (LinearSolver::isBuilt(LinearSolver::methodNamed(c.solver))) continue;
    SCOPED_TRACE(c.solver);
    ++missing;
    const auto run = runProgram(poisson(), scratch.path(),
                                plus(runOptions(element, 2, "out"), {"--solver", c.solver}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "poisson: error: the solver " + std::string(c.solver) +
                           " is not in this build: install the Debian package(s) " + c.packages +
                           " and build again\n");
  }
  EXPECT_TRUE(isEmptyOrMissing(scratch.path() / "out"));
  if (missing == 0) GTEST_SKIP() << "every optional solver is in this build";
}

}  // namespace
