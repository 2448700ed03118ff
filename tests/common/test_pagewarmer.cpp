#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/memorysettings.h"
#include "common/pagewarmer.h"

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;  // its allocator keeps freed blocks aside and refuses huge requests
#else
  return false;
#endif
}

// Waits (a bounded while) until `warmer` has touched at least `bytes`.
bool waitForTouched(const PageWarmer& warmer, std::size_t bytes) {
  for (int look = 0; look < 60000; ++look) {
    if (warmer.touchedBytes() >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// How many of the pages of [block, block + bytes) are mapped in memory.
std::size_t residentPages(const char* block, std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block) / page * page;
  const std::size_t length = reinterpret_cast<std::uintptr_t>(block) + bytes - start;
  std::vector<unsigned char> resident((length + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(start), length, resident.data()) != 0) return 0;
  std::size_t count = 0;
  for (const unsigned char flag : resident) count += flag & 1;
  return count;
}

// What the warming is for: a block taken from the heap after the release is mapped before
// anything has touched it.
TEST(PageWarmer, BlocksTakenAfterTheReleaseAreMappedAlready) {
  if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer's allocator reuses no block";
  keepFreedMemoryForReuse();
  PageWarmer warmer(96 * MiB);
  ASSERT_TRUE(waitForTouched(warmer, 96 * MiB));
  warmer.release();
  const std::size_t bytes = 64 * MiB;
  char* block = static_cast<char*>(std::malloc(bytes));
  ASSERT_NE(block, nullptr);
  const std::size_t pages = bytes / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_GE(residentPages(block, bytes), pages);
  std::free(block);
}

// The release stops the touching where it has come to instead of waiting for the rest.
TEST(PageWarmer, ReleaseStopsTheTouchingEarly) {
  if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer refuses blocks of this size";
  keepFreedMemoryForReuse();
  const std::size_t bytes = std::size_t{4096} * MiB;
  PageWarmer warmer(bytes);
  ASSERT_TRUE(waitForTouched(warmer, 16 * MiB));
  warmer.release();
  const std::size_t touched = warmer.touchedBytes();
  EXPECT_LT(touched, bytes);
  warmer.release();  // a second release does nothing
  EXPECT_EQ(warmer.touchedBytes(), touched);
}

// Nothing to warm, or a block the heap refuses: nothing is touched, and the release is safe.
TEST(PageWarmer, NothingIsWarmedWhenThereIsNoBlock) {
  std::vector<std::size_t> sizes = {0};
  if (!builtWithAddressSanitizer()) sizes.push_back(SIZE_MAX / 2);
  for (const std::size_t bytes : sizes) {
    PageWarmer warmer(bytes);
    warmer.release();
    EXPECT_EQ(warmer.touchedBytes(), 0u) << bytes;
  }
}

}  // namespace
