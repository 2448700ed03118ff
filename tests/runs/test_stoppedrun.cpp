// A run stopped by a signal while it writes the data file of a level-8 mesh of quadratic
// triangles (263169 nodes, a file of about 80 MB): the older result stays byte for byte,
// and no temporary is left behind.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "largerun.h"
#include "support.h"

namespace {

using largerun::entriesOf;
using largerun::holdsATemporary;
using largerun::LargeRun;

// Stopped by Ctrl-C or a polite kill while it writes, the run removes its temporary and
// ends as the signal ends a process; the older result stays as it was.
TEST(StoppedLargeRun, RemovesItsTemporaryAndLeavesTheOlderResultIntact) {
  const LargeRun scratch(8);
  const std::string older = "an older result\n";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    ASSERT_TRUE(largerun::stoppedWhileWritingTheDataFile(scratch, older, signal))
        << "the run ended each time before the signal came";
    EXPECT_EQ(testsupport::readFile(scratch.datPath()), older);
    EXPECT_EQ(entriesOf(scratch.datFolder()),
              std::vector<std::string>{scratch.datPath().filename().string()});
    EXPECT_FALSE(holdsATemporary(scratch.vtkFolder()));
  }
}

}  // namespace
