#pragma once

// Runs of `poisson` on several MPI ranks, through the launcher of the build's MPI, whose
// path the including test gets as POISSON_MPIEXEC ("" when the build has no MPI).

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace testsupport {

namespace mpiruns_detail {
namespace fs = std::filesystem;
// What one rank wrote to `stream` ("stdout" or "stderr"), from the files of the launcher's
// --output-filename (Open MPI names them <dir>/<job>/rank.<r>/<stream>); "" when none.
inline std::string rankStream(const fs::path& dir, int rank, const std::string& stream) {
  const std::string rankFolder = "rank." + std::to_string(rank);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename() == stream && entry.path().parent_path().filename() == rankFolder) {
      return readFile(entry.path());
    }
  }
  return "";
}

}  // namespace mpiruns_detail

// `poisson` with `options` on `ranks` MPI processes. Each rank's output is read from files
// of its own, rank by rank: the launcher writes its own notices into the shared stream,
// under load even into the middle of a line of the program's, so that stream is not read.
// Open MPI's launcher refuses root and more processes than cores unless told otherwise.

inline RunResult runOnRanks(int ranks, const std::filesystem::path& workDir,
                            const std::vector<std::string>& options) {
  const ScratchDir streams;
  std::vector<std::string> command = {"OMPI_ALLOW_RUN_AS_ROOT=1",
                                      "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                                      "OMPI_MCA_rmaps_base_oversubscribe=1",
                                      POISSON_MPIEXEC,
                                      "--quiet",
                                      "--output-filename",
                                      streams.path().string(),
                                      "-n",
                                      std::to_string(ranks),
                                      (binDir() / "poisson").string()};
  command.insert(command.end(), options.begin(), options.end());
  RunResult run = runProgram("env", workDir, command);
  const std::string launcherErr = run.err;
  run.out.clear();
  run.err.clear();
  for (int rank = 0; rank < ranks; ++rank) {
    run.out += mpiruns_detail::rankStream(streams.path(), rank, "stdout");
    run.err += mpiruns_detail::rankStream(streams.path(), rank, "stderr");
  }
  // No rank said anything: what the launcher said shows why, when it failed to start them.
  if (run.out.empty() && run.err.empty()) run.err = launcherErr;
  return run;
}

// The largest difference between the numbers of one section of two data files.
inline double largestDifference(const std::filesystem::path& a, const std::filesystem::path& b,
                                const std::string& section) {
  const auto rowsA = sectionsOf(readFile(a))[section].rows;
  const auto rowsB = sectionsOf(readFile(b))[section].rows;
  if (rowsA.empty() || rowsA.size() != rowsB.size()) return INFINITY;
  double largest = 0.0;
  for (std::size_t r = 0; r < rowsA.size(); ++r) {
    if (rowsA[r].size() != rowsB[r].size()) return INFINITY;
    for (std::size_t c = 0; c < rowsA[r].size(); ++c) {
      largest = std::max(largest, std::abs(rowsA[r][c] - rowsB[r][c]));
    }
  }
  return largest;
}

// Runs on several ranks need the launcher of the build's MPI.
inline bool haveLauncher() { return std::string(POISSON_MPIEXEC) != ""; }

}  // namespace testsupport
