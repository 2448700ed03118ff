#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

/// Progress of a run, for a user watching a long one: when verbose, a line on the
/// stream as each stage ends (its time and size), and at the end a table of the stage
/// times and the peak memory. When not verbose it only keeps the times and prints nothing.
class RunProgress {
 public:
  RunProgress(bool verbose, std::ostream& out);

  /// A line of its own, when verbose (what the run is about to do).
  void note(const std::string& text);
  /// Starts the clock of the stage `stage`.
  void start(const std::string& stage);
  /// Ends the stage last started; `size` says what it made ("4225 nodes, ...").
  void done(const std::string& size);
  /// The table of stage times, their total and the peak memory, when verbose.
  void summary();

  /// Seconds of each ended stage, in order.
  const std::vector<std::pair<std::string, double>>& stageTimes() const { return times_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool verbose_;
  std::ostream& out_;
  std::string stage_;
  Clock::time_point started_;
  std::vector<std::pair<std::string, double>> times_;
};

/// The peak resident memory of this process so far, in bytes.
long long peakMemoryBytes();
