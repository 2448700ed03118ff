// Solves div(k grad u) = s on the unit square with the finite element method and writes
// the result as a legacy VTK file and as a data file for MATLAB/Octave. Without
// arguments it does the build's configured run (see README.md); `poisson --help` lists
// the options.

#include <cstdint>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/poissonrun.h"
#include "app/runoptions.h"
#include "app/runprogress.h"
#include "common/memorysettings.h"
#include "common/runerror.h"
#include "parallel/rankexchange.h"
#include "solvers/mpilauncher.h"
#include "solvers/mpisession.h"

namespace {

// Exit statuses: 0 done, 1 the run failed, 2 the command line is wrong.
const int runFailed = 1;
const int badCommandLine = 2;

int reportError(const std::string& message) {
  std::cout.flush();
  std::cerr << "poisson: error: " << message << '\n';
  return runFailed;
}

// The exit status of the run, with its error reported once. The ranks of an MPI run
// (which fail together, having read the same input) agree on the outcome, and the
// first that failed tells why; the processes of a launcher that did not start MPI
// leave the telling to the first of them.
int finish(const std::optional<std::string>& failure, const std::optional<MpiSession>& mpi) {
  if (mpi) {
    const int firstFailed = mpi->firstFailedRank(failure.has_value());
    if (firstFailed == mpi->rank()) reportError(*failure);
    return firstFailed < mpi->ranks() ? runFailed : 0;
  }
  if (!failure) return 0;
  if (MpiLauncher::rank() == 0) reportError(*failure);
  return runFailed;
}

// Huge pages spare a large run most of its page faults (a quarter of its time at mesh
// level 9), but the restart that turns them on loads the libraries again, some 0.02 s:
// a run restarts from about 2 MiB of mesh files (level 7 of the quadratic triangles, 2.8 MB,
// saves some 0.04 s, level 8 0.5 s).
constexpr std::uintmax_t hugePageMeshBytes = 2 << 20;

}  // namespace

int main(int argc, char** argv) {
  RunOptions options;
  try {
    if (!parseRunOptions(std::vector<std::string>(argv + 1, argv + argc), options, std::cout))
      return 0;
  } catch (const CommandLineError& error) {
    std::cerr << "poisson: error: " << error.message << " (see poisson --help)\n";
    return badCommandLine;
  }
  if (meshFileBytes(options) >= hugePageMeshBytes) restartWithHugePages(argv);
  // Also on the ranks of a shared run: giving large freed blocks back to the system instead
  // made each new one fault in fresh pages, 0.15 s more at mesh level 9 on two ranks, and
  // a higher peak on rank 0 (484 MB against 430 MB).
  keepFreedMemoryForReuse();
  // MPI is started only for a solver that uses it, since starting it is slow (MpiSession).
  std::optional<MpiSession> mpi;
  std::optional<std::string> failure;
  try {
    LinearSolver solver = linearSolverFor(options);
    if (solver.needsMpi()) mpi.emplace();
    const bool firstRank = !mpi || mpi->rank() == 0;
    // The ranks run the same stages on the same input: the first one speaks for all.
    if (!firstRank) std::cout.setstate(std::ios::badbit);
    RunProgress progress(options.verbose && firstRank, std::cerr);
    runPoisson(options, solver, firstRank, progress);
  } catch (const RunError& error) {
    failure = error.what();
  } catch (const PeerFailure&) {
    // Another rank failed and tells why; this one only stops with it.
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
    // One rank short of memory may leave the others waiting in the solver for ever.
    if (mpi && mpi->ranks() > 1) mpi->abort(reportError(*failure));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  return finish(failure, mpi);
}
