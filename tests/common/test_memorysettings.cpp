#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support.h"

using namespace testsupport;

namespace {

bool kernelGivesHugePagesOnRequest() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(setting, modes);
  return modes.find("[madvise]") != std::string::npos;
}

bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;  // its allocator takes no tunables, so the programs do not restart
#else
  return false;
#endif
}

bool programsRestart() { return kernelGivesHugePagesOnRequest() && !builtWithAddressSanitizer(); }

RunResult probeWith(const std::vector<std::string>& environment) {
  std::vector<std::string> args = environment;
  args.push_back((binDir() / "hugepageprobe").string());
  args.insert(args.end(), {"a b", "--level", ""});
  return runProgram("/usr/bin/env", sourceDir(), args);
}

struct TunablesCase {
  std::vector<std::string> environment;
  std::string restarted;  // GLIBC_TUNABLES after the restart
  std::string unchanged;  // GLIBC_TUNABLES when there is none
};

// The restart adds the allocator's huge-page setting to the user's own tunables, keeps a
// user's own choice of it, and hands the arguments on as they were.
TEST(MemorySettings, RestartAddsTheHugePageSettingAndKeepsTheUsersOwn) {
  const std::vector<TunablesCase> cases = {
      {{"-u", "GLIBC_TUNABLES"}, "glibc.malloc.hugetlb=1", "(unset)"},
      {{"GLIBC_TUNABLES=glibc.malloc.check=0"},
       "glibc.malloc.check=0:glibc.malloc.hugetlb=1",
       "glibc.malloc.check=0"},
      {{"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"},
       "glibc.malloc.hugetlb=0",
       "glibc.malloc.hugetlb=0"},
  };
  const bool restarts = programsRestart();
  for (const TunablesCase& c : cases) {
    const RunResult run = probeWith(c.environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("tunables=" + (restarts ? c.restarted : c.unchanged) + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("arguments=[a b][--level][]\n"), std::string::npos) << run.out;
  }
}

// What the restart is for: a large block is backed by huge pages, and is not when the
// user turned the setting off.
TEST(MemorySettings, RestartedProcessGetsHugePages) {
  if (!programsRestart()) GTEST_SKIP() << "no restart: no huge pages on request, or sanitized";
  EXPECT_NE(probeWith({"-u", "GLIBC_TUNABLES"}).out.find("hugepages=yes"), std::string::npos);
  EXPECT_NE(probeWith({"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}).out.find("hugepages=no"),
            std::string::npos);
}

}  // namespace
