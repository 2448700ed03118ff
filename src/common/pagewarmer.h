#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

/// Faults in the pages of a block of heap memory on a thread of its own, and gives the
/// block back to the heap when released: the large blocks that later stages allocate then
/// reuse pages that are already mapped. For a process that waits with a core to spare (a
/// rank of a shared run while rank 0 reads and splits the mesh): on a virtual machine a
/// fresh page costs its first touch some 1.6 ms per MiB, which otherwise falls on the
/// assembly and the solve. The heap must keep freed memory (keepFreedMemoryForReuse).
/// The thread inherits the cores the calling thread may run on when it is made.
class PageWarmer {
 public:
  /// Takes `bytes` from the heap (nothing when 0, or when the heap refuses them) and
  /// starts touching them, page after page.
  explicit PageWarmer(std::size_t bytes);
  /// release().
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  /// Stops the touching where it has come to (the pages not yet touched stay unmapped),
  /// and frees the block. Waits at most for the page being touched. Idempotent.
  void release();

  /// The bytes touched so far.
  std::size_t touchedBytes() const { return touched_.load(std::memory_order_acquire); }

 private:
  void touch();

  char* block_ = nullptr;
  std::size_t bytes_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> touched_{0};
  std::thread thread_;
};
