#include "common/memorysettings.h"

#include <gnu/libc-version.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char* tunablesVariable = "GLIBC_TUNABLES";
constexpr const char* hugePageTunable = "glibc.malloc.hugetlb";

// The kernel backs memory with transparent huge pages only where a program asks for them.
bool hugePagesOnRequest() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(setting, modes);
  return modes.find("[madvise]") != std::string::npos;
}

// The C library's allocator can ask for huge pages itself from version 2.35 on.
bool allocatorAsksForHugePages() {
  int major = 0, minor = 0;
  if (std::sscanf(gnu_get_libc_version(), "%d.%d", &major, &minor) != 2) return false;
  return major > 2 || (major == 2 && minor >= 35);
}

bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;  // its own allocator replaces the C library's
#else
  return false;
#endif
}

}  // namespace

void restartWithHugePages(char** argv) {
  const char* tunables = std::getenv(tunablesVariable);
  // Set already, by the user (who may have turned it off) or by this restart.
  if (tunables != nullptr && std::strstr(tunables, hugePageTunable) != nullptr) return;
  if (underAddressSanitizer() || !hugePagesOnRequest() || !allocatorAsksForHugePages()) return;
  const std::string before = tunables != nullptr ? tunables : "";
  const std::string setting = std::string(hugePageTunable) + "=1";
  const std::string value = before.empty() ? setting : before + ":" + setting;
  if (setenv(tunablesVariable, value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not restarted (no /proc, say): the run goes on with the pages it has.
  if (tunables != nullptr) {
    setenv(tunablesVariable, before.c_str(), 1);
  } else {
    unsetenv(tunablesVariable);
  }
}

void keepFreedMemoryForReuse() {
  // Large blocks come from the heap, not from mappings of their own (the C library
  // still falls back to a mapping when the heap cannot grow) ...
  mallopt(M_MMAP_MAX, 0);
  // ... and freed memory at the top of the heap is kept rather than given back, however
  // much it is (-1 is the largest threshold): the ranks of a shared run warm gigabytes of
  // heap ahead and free them for the stages after (PageWarmer).
  mallopt(M_TRIM_THRESHOLD, -1);
}
