// MpiSession of a build without MPI: starting it is refused with the package to install.

#include <cstdlib>

#include "common/runerror.h"
#include "solvers/mpisession.h"

MpiSession::MpiSession() {
  throw RunError("this build has no MPI: install Debian's libopenmpi-dev and build again");
}

MpiSession::~MpiSession() = default;

int MpiSession::firstFailedRank(bool failed) const { return failed ? rank_ : ranks_; }

void MpiSession::abort(int status) const { std::exit(status); }
