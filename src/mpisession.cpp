#include "mpisession.h"

#include <cstdlib>
#include <string>

#include "runerror.h"

#ifdef POISSON_HAVE_HYPRE
#include <mpi.h>
#endif

namespace {

bool mpiStarted = false;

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

}  // namespace

int MpiSession::launchedProcesses() { return launcherVariable(sizeVariables, 2, 1); }

int MpiSession::launchedRank() { return launcherVariable(rankVariables, 2, 0); }

#ifdef POISSON_HAVE_HYPRE

MpiSession::MpiSession() {
  // A process alone talks to itself only: Open MPI then need not look for network
  // transports, which takes it half of its start-up. A setting of the user's wins.
  if (launchedProcesses() == 1) {
    setenv("OMPI_MCA_pml", "ob1", 0);
    setenv("OMPI_MCA_btl", "self", 0);
  }
  MPI_Init(nullptr, nullptr);
  mpiStarted = true;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks_);
}

MpiSession::~MpiSession() { MPI_Finalize(); }

void MpiSession::abort(int status) const {
  MPI_Abort(MPI_COMM_WORLD, status);
  std::exit(status);
}

int MpiSession::firstFailedRank(bool failed) const {
  int mine = failed ? rank_ : ranks_, first = ranks_;
  MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  return first;
}

#else

MpiSession::MpiSession() {
  throw RunError("this build has no MPI: install Debian's libhypre-dev and rebuild");
}

MpiSession::~MpiSession() = default;

int MpiSession::firstFailedRank(bool failed) const { return failed ? rank_ : ranks_; }

void MpiSession::abort(int status) const { std::exit(status); }

#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POISSON_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(POISSON_ADDRESS_SANITIZER)
// Open MPI keeps what it allocates when it starts, in this thread and in its own, until
// the process ends; the leak check of a sanitized build, run at exit, would report it.
// A process that started MPI is therefore not leak-checked; every other one is.
extern "C" int __lsan_is_turned_off() { return mpiStarted ? 1 : 0; }
#endif
