#pragma once

#include <future>
#include <system_error>

/// Below this many elements both halves of a pass over a mesh run on the calling thread:
/// a second thread would cost more than it saves.
inline constexpr int elementsForTwoThreads = 20000;

/// Runs first() and second(), on two threads when `together` and a thread can be had.
/// Exceptions are meant to be caught within them.
template <class First, class Second>
void runHalves(bool together, const First& first, const Second& second) {
  std::future<void> other;
  if (together) {
    try {
      other = std::async(std::launch::async, second);
    } catch (const std::system_error&) {
      together = false;
    }
  }
  first();
  if (together) {
    other.get();
  } else {
    second();
  }
}
