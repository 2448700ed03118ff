#include "solvers/mpilauncher.h"

#include <cstdlib>

namespace {

// The first of the launcher's variables that is set, as a number; `otherwise` when none.
int launcherVariable(const char* const names[], int nOfNames, int otherwise) {
  for (int i = 0; i < nOfNames; ++i) {
    if (const char* value = std::getenv(names[i])) return std::atoi(value);
  }
  return otherwise;
}

// Open MPI's mpirun, then MPICH's launcher.
const char* const sizeVariables[] = {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE"};
const char* const rankVariables[] = {"OMPI_COMM_WORLD_RANK", "PMI_RANK"};
const char* const localSizeVariables[] = {"OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS"};

}  // namespace

int MpiLauncher::processes() { return launcherVariable(sizeVariables, 2, 1); }

int MpiLauncher::processesOnThisMachine() { return launcherVariable(localSizeVariables, 2, 0); }

int MpiLauncher::rank() { return launcherVariable(rankVariables, 2, 0); }
