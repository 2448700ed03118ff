// A stage that one rank runs while the others sleep may use every core; the binding the
// launcher gave the rank comes back after it, also when the stage throws.

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <stdexcept>

#include "parallel/rankexchange.h"

namespace {

int allowedCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  sched_getaffinity(0, sizeof cores, &cores);
  return CPU_COUNT(&cores);
}

void bindToFirstCore() {
  cpu_set_t first;
  CPU_ZERO(&first);
  CPU_SET(0, &first);
  ASSERT_EQ(sched_setaffinity(0, sizeof first, &first), 0);
}

TEST(CoreBinding, StageRunsOnEveryCoreAndTheBindingComesBack) {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  bindToFirstCore();
  int during = 0;
  onEveryCore([&] { during = allowedCores(); });
  EXPECT_EQ(during, cores);
  EXPECT_EQ(allowedCores(), 1);
  EXPECT_THROW(onEveryCore([] { throw std::runtime_error("stage failed"); }), std::runtime_error);
  EXPECT_EQ(allowedCores(), 1);
  useEveryCore();
  EXPECT_EQ(allowedCores(), cores);
}

}  // namespace
