#pragma once

/// What the MPI launcher (`mpirun -n N`) told this process through its environment,
/// read without starting MPI, so that runs which do not need MPI can still tell that
/// they were started on several processes.
namespace MpiLauncher {

/// Number of processes the launcher started for this run (1 outside a launcher).
int processes();
/// How many of them run on this machine, 0 when the launcher does not say.
int processesOnThisMachine();
/// This process's rank among them (0 outside a launcher).
int rank();

}  // namespace MpiLauncher
