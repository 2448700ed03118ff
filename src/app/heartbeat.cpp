/*
 * A thread prints the notes and sleeps on a condition variable between them, so the destructor can
 * wake and join it without waiting out the interval.
 */
#include "app/heartbeat.h"

#include <cstdio>
#include <utility>

Heartbeat::Heartbeat(RunProgress& progress, std::string what, std::chrono::milliseconds interval)
    : progress_(progress), what_(std::move(what)), interval_(interval) {
  if (progress_.verbose()) thread_ = std::thread(&Heartbeat::beat, this);
}

Heartbeat::~Heartbeat() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_one();
  thread_.join();
}

void Heartbeat::beat() {
  const auto started = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for returns stop_: false after a full interval, when a note is due, and true at once if
  // stop_ was set before the wait.
  while (!stopped_.wait_for(lock, interval_, [this] { return stop_; })) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.0f s so far", seconds);
    progress_.note(what_ + ": " + elapsed);
  }
}
