// What the MPI launcher tells a process through its environment: Open MPI's variables
// first, then MPICH's, and the values of a process started without a launcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "solvers/mpilauncher.h"

namespace {

// The test clears the environment by this list, so a name that a case sets but this list lacks
// would leak its value into the cases after it.
const std::vector<std::string> launcherVariables = {
    "OMPI_COMM_WORLD_SIZE",       "PMI_SIZE",       "OMPI_COMM_WORLD_RANK", "PMI_RANK",
    "OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS"};

// An expected onThisMachine of 0 means that no variable gave the count, as in the last case, where
// processes is 2.
struct LauncherCase {
  std::map<std::string, std::string> environment;
  int processes, rank, onThisMachine;
};

TEST(MpiLauncher, ReadsTheLaunchersVariablesOpenMpiFirst) {
  // The last case sets both size variables, 2 against 6, and expects 2.
  const std::vector<LauncherCase> cases = {
      {{}, 1, 0, 0},
      {{{"OMPI_COMM_WORLD_SIZE", "4"},
        {"OMPI_COMM_WORLD_RANK", "2"},
        {"OMPI_COMM_WORLD_LOCAL_SIZE", "4"}},
       4,
       2,
       4},
      {{{"OMPI_COMM_WORLD_SIZE", "8"},
        {"OMPI_COMM_WORLD_RANK", "5"},
        {"OMPI_COMM_WORLD_LOCAL_SIZE", "4"}},
       8,
       5,
       4},
      {{{"PMI_SIZE", "3"}, {"PMI_RANK", "1"}, {"MPI_LOCALNRANKS", "3"}}, 3, 1, 3},
      {{{"OMPI_COMM_WORLD_SIZE", "2"}, {"PMI_SIZE", "6"}}, 2, 0, 0},
  };
  for (const LauncherCase& c : cases) {
    // Clearing comes first, so that the empty case sees no values inherited from a launcher that
    // started the tests.
    for (const std::string& name : launcherVariables) unsetenv(name.c_str());
    for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(MpiLauncher::processes(), c.processes);
    EXPECT_EQ(MpiLauncher::rank(), c.rank);
    EXPECT_EQ(MpiLauncher::processesOnThisMachine(), c.onThisMachine);
  }
  // Removes the last case's values for later tests in this process; values set before the test are
  // not restored.
  for (const std::string& name : launcherVariables) unsetenv(name.c_str());
}

}  // namespace
