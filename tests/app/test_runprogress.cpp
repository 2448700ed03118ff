// The progress report: a stage ended with `done` is reported with its time and size; a
// stage left by an error is timed but not reported, so no stage stays open.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/heartbeat.h"
#include "app/runprogress.h"

namespace {

TEST(RunProgress, DoneStagesAreReportedAndStagesLeftByAnErrorAreOnlyTimed) {
  std::ostringstream out;
  RunProgress progress(true, out);
  {
    auto stage = progress.stage("read mesh");
    stage.done("9 nodes");
  }
  try {
    auto stage = progress.stage("solve");
    throw std::runtime_error("stopped");
  } catch (const std::runtime_error&) {
  }
  ASSERT_EQ(progress.stageTimes().size(), 2u);
  EXPECT_EQ(progress.stageTimes()[0].first, "read mesh");
  EXPECT_EQ(progress.stageTimes()[1].first, "solve");
  EXPECT_GE(progress.stageTimes()[1].second, 0.0);
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("poisson: read mesh done in ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 12), " s: 9 nodes\n") << text;
  EXPECT_EQ(text.find("solve"), std::string::npos) << text;
}

TEST(RunProgress, QuietProgressTimesEveryStageAndPrintsNothing) {
  std::ostringstream out;
  RunProgress progress(false, out);
  progress.note("the model problem");
  progress.stage("assemble").done("K stores 9 entries");
  progress.summary();
  EXPECT_EQ(out.str(), "");
  ASSERT_EQ(progress.stageTimes().size(), 1u);
  EXPECT_EQ(progress.stageTimes()[0].first, "assemble");
}

// A long stage says it is still running, in the stage's name, as long as it runs and only
// when verbose; the lines are read once the heartbeat has stopped.
TEST(Heartbeat, SaysALongStageIsStillRunningWhenVerbose) {
  for (bool verbose : {true, false}) {
    std::ostringstream out;
    RunProgress progress(verbose, out);
    {
      const Heartbeat beating(progress, "solve", std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const std::string lines = out.str();
    if (!verbose) {
      EXPECT_EQ(lines, "");
      continue;
    }
    EXPECT_EQ(lines.rfind("poisson: solve: 0 s so far\n", 0), 0u) << lines;
    EXPECT_EQ(lines.back(), '\n');
  }
}

}  // namespace
