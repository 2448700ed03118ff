// The progress report: a stage ended with `done` is reported with its time and size; a
// stage left by an error is timed but not reported, so no stage stays open.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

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

}  // namespace
