// Solves div(k grad u) = s on the unit square with the finite element method and writes
// the result as a legacy VTK file and as a data file for MATLAB/Octave. Without
// arguments it does the build's configured run (see README.md); `poisson --help` lists
// the options.

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "memorysettings.h"
#include "poissonrun.h"
#include "runerror.h"
#include "runoptions.h"
#include "runprogress.h"

namespace {

// Exit statuses: 0 done, 1 the run failed, 2 the command line is wrong.
const int runFailed = 1;
const int badCommandLine = 2;

int reportError(const std::string& message) {
  std::cout.flush();
  std::cerr << "poisson: error: " << message << '\n';
  return runFailed;
}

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
  keepFreedMemoryForReuse();
  try {
    RunProgress progress(options.verbose, std::cerr);
    runPoisson(options, progress);
    return 0;
  } catch (const RunError& error) {
    return reportError(error.what());
  } catch (const std::bad_alloc&) {
    return reportError("out of memory");
  } catch (const std::exception& error) {
    return reportError(error.what());
  }
}
