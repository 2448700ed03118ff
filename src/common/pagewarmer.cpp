#include "common/pagewarmer.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace {
// Touched between two looks at the stop flag: one huge page.
constexpr std::size_t stride = std::size_t{1} << 21;
constexpr std::size_t smallPage = 4096;
}  // namespace

PageWarmer::PageWarmer(std::size_t bytes) {
  if (bytes == 0) return;
  block_ = static_cast<char*>(std::malloc(bytes));
  if (block_ == nullptr) return;  // not to be had: nothing is warmed
  bytes_ = bytes;
  try {
    thread_ = std::thread([this] { touch(); });
  } catch (const std::system_error&) {
    release();  // no thread: the block would only be waited for
  }
}

PageWarmer::~PageWarmer() { release(); }

void PageWarmer::touch() {
  // Only on a core that nothing else wants: the warming must never delay the run.
  sched_param lowest{};
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest);  // where refused, it runs as is
  volatile char* const block = block_;
  for (std::size_t start = 0; start < bytes_; start += stride) {
    if (stop_.load(std::memory_order_relaxed)) return;
    const std::size_t end = std::min(bytes_, start + stride);
    for (std::size_t at = start; at < end; at += smallPage) block[at] = 0;
    touched_.store(end, std::memory_order_release);
  }
}

void PageWarmer::release() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
  std::free(block_);
  block_ = nullptr;
}
