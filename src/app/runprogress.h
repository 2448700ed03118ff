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
  using Clock = std::chrono::steady_clock;

 public:
  /// One stage of the run, timed from its creation: `done` ends it with a line saying what
  /// it made ("4225 nodes, ..."). A stage left without `done` (an error stopped the run)
  /// ends when it goes out of scope, timed but not reported, so none is ever left open.
  class Stage {
   public:
    Stage(RunProgress& progress, std::string name);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    void done(const std::string& size);

   private:
    RunProgress& progress_;
    std::string name_;
    Clock::time_point started_;
    bool ended_ = false;
  };

  RunProgress(bool verbose, std::ostream& out);

  /// A line of its own, when verbose (what the run is about to do).
  void note(const std::string& text);
  bool verbose() const { return verbose_; }
  /// Starts the stage `name`.
  Stage stage(const std::string& name) { return Stage(*this, name); }
  /// The table of stage times, their total and the peak memory, when verbose.
  void summary();

  /// Seconds of each ended stage, in order.
  const std::vector<std::pair<std::string, double>>& stageTimes() const { return times_; }

 private:
  void record(const std::string& name, double seconds, const std::string* size);

  bool verbose_;
  std::ostream& out_;
  std::vector<std::pair<std::string, double>> times_;
};

/// The peak resident memory of this process so far, in bytes.
long long peakMemoryBytes();
