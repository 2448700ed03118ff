#pragma once

#include <stdexcept>
#include <string>

/// The one error of a run: bad input, an unsupported configuration, a failed solve
/// or a result file that cannot be written. The message says what went wrong and
/// where (file, line, element); `main` prints it to standard error and exits non-zero.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
