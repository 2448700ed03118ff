// Restarts itself as the programs do, then reports what the restarted process sees: its
// GLIBC_TUNABLES, its arguments, and whether a large block it allocates and touches is
// backed by huge pages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "common/memorysettings.h"

namespace {

long anonHugePagesKiB() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string key;
  long value = 0;
  while (rollup >> key) {
    if (key == "AnonHugePages:") {
      rollup >> value;
      return value;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  restartWithHugePages(argv);
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  std::printf("tunables=%s\n", tunables != nullptr ? tunables : "(unset)");
  std::printf("arguments=");
  for (int i = 1; i < argc; ++i) std::printf("[%s]", argv[i]);
  constexpr std::size_t size = 64 << 20;
  char* block = static_cast<char*>(std::malloc(size));
  if (block == nullptr) return 1;
  std::memset(block, 1, size);
  std::printf("\nhugepages=%s\n", anonHugePagesKiB() > 0 ? "yes" : "no");
  std::printf("touched=%d\n", block[size / 2]);  // keeps the block from being optimized away
  std::free(block);
  return 0;
}
