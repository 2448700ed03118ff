#pragma once

#include <system_error>
#include <thread>
#include <vector>

/// Calls task(part) for every part in [0, parts): part 0 on the calling thread, the others
/// on threads of their own. A part whose thread cannot be started (the system refuses
/// more threads) is done on the calling thread after part 0. `task` must not throw.
template <typename Task>
void runParts(int parts, const Task& task) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(parts));
  std::vector<int> leftOver;
  leftOver.reserve(static_cast<std::size_t>(parts));
  for (int part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(task, part);
    } catch (const std::system_error&) {
      leftOver.push_back(part);
    }
  }
  task(0);
  for (const int part : leftOver) task(part);
  for (std::thread& thread : threads) thread.join();
}
