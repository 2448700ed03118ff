#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/runprogress.h"

/// While it lives, says every `interval` that a long stage is still running ("solve: 20 s
/// so far"), through the progress's notes, from a thread of its own; nothing when the
/// progress is not verbose. The stage's own thread must not write to the progress
/// meanwhile (a solve does not).
class Heartbeat {
 public:
  Heartbeat(RunProgress& progress, std::string what, std::chrono::milliseconds interval);
  ~Heartbeat();
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

 private:
  void beat();

  RunProgress& progress_;
  std::string what_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};
