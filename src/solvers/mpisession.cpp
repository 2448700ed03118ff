#include "solvers/mpisession.h"

#include <mpi.h>

#include <cstdlib>

#include "solvers/mpilauncher.h"

namespace {
bool mpiStarted = false;
}  // namespace

MpiSession::MpiSession() {
  // A process alone talks to itself only: Open MPI then need not look for network
  // transports, which takes it half of its start-up. A setting of the user's wins.
  if (MpiLauncher::processes() == 1) {
    setenv("OMPI_MCA_pml", "ob1", 0);
    setenv("OMPI_MCA_btl", "self", 0);
  } else if (MpiLauncher::processesOnThisMachine() == MpiLauncher::processes()) {
    // Ranks all on one machine talk through shared memory, which Open MPI's ob1 serves as
    // well as UCX does; choosing it spares every rank the probing of UCX's transports, 0.2 s
    // of its start-up. Ranks on several machines leave the choice to Open MPI.
    setenv("OMPI_MCA_pml", "ob1", 0);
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
