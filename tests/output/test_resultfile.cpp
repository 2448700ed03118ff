// Writing a result file safely: the temporary beside the result is always a new file,
// so a name that exists (a link planted there, a file left by a killed run) is never
// opened, followed or truncated; the result is replaced whole and gets the mode of a
// plain new file; and a run killed while it writes leaves the older result in place.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "largerun.h"
#include "output/resultfile.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::writeFile;

using largerun::entriesOf;

// Suffixes handed out in the order given, so that a test knows the temporary names.
ResultFile::SuffixSource suffixesFrom(std::vector<std::string> suffixes) {
  return [suffixes, next = std::size_t{0}]() mutable {
    return suffixes.at(std::min(next++, suffixes.size() - 1));
  };
}

void writeAndCommit(ResultFile& file, const std::string& text) {
  file.write(text);
  file.commit();
}

// A folder "results" for the result and a folder "outside" that holds what links
// planted in "results" point to.
class ResultFolder : public ::testing::Test {
 protected:
  ResultFolder() : cwd_(scratch_.path()) {
    fs::create_directories("results");
    writeFile("outside/victim", "someone else's file\n");
  }
  ScratchDir scratch_;
  WorkingDirectory cwd_;
};

// The first three names drawn are taken: a link to a file outside, a link to a
// file not yet there, and a file left by a killed run. The result goes to the
// fourth and replaces a link planted under the result's own name.
TEST_F(ResultFolder, TakenTemporaryNamesAndLinksAreNeverOpened) {
  fs::create_symlink("../outside/victim", "results/.result.vtk.planted.tmp");
  fs::create_symlink("../outside/created", "results/.result.vtk.dangling.tmp");
  writeFile("results/.result.vtk.stale.tmp", "left by a killed run");
  fs::create_symlink("../outside/victim", "results/result.vtk");

  ResultFile file("results/result.vtk", suffixesFrom({"planted", "dangling", "stale", "fresh"}));
  writeAndCommit(file, "the new result\n");

  EXPECT_EQ(readFile("outside/victim"), "someone else's file\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status("outside/created")));
  EXPECT_EQ(fs::symlink_status("results/result.vtk").type(), fs::file_type::regular);
  EXPECT_EQ(readFile("results/result.vtk"), "the new result\n");
  EXPECT_EQ(fs::read_symlink("results/.result.vtk.planted.tmp"), "../outside/victim");
  EXPECT_EQ(readFile("results/.result.vtk.stale.tmp"), "left by a killed run");
  EXPECT_EQ(entriesOf("results"),
            (std::vector<std::string>{".result.vtk.dangling.tmp", ".result.vtk.planted.tmp",
                                      ".result.vtk.stale.tmp", "result.vtk"}));
}

// A source that keeps drawing a taken name must not make the writer loop forever.
TEST_F(ResultFolder, OnlyTakenNamesFailTheWriteAndNameTheResult) {
  fs::create_symlink("../outside/victim", "results/.result.vtk.same.tmp");
  try {
    ResultFile file("results/result.vtk", suffixesFrom({"same"}));
    ADD_FAILURE() << "a temporary was created";
  } catch (const RunError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot create result file results/result.vtk: " +
                                             std::string(std::strerror(EEXIST)));
  }
  EXPECT_EQ(readFile("outside/victim"), "someone else's file\n");
  EXPECT_EQ(entriesOf("results"), std::vector<std::string>{".result.vtk.same.tmp"});
}

// Two writers of one result at once (two runs in one folder) each have their own
// temporary: both results are complete, the later commit is the one that stays.
TEST_F(ResultFolder, WritersOfTheSameResultDoNotShareATemporary) {
  const std::string first(3 << 20, 'a');
  const std::string second(3 << 20, 'b');
  ResultFile earlier("results/result.dat");
  ResultFile later("results/result.dat");
  earlier.write(first);
  later.write(second);
  earlier.commit();
  EXPECT_EQ(readFile("results/result.dat"), first);
  later.commit();
  EXPECT_EQ(readFile("results/result.dat"), second);
  EXPECT_EQ(entriesOf("results"), std::vector<std::string>{"result.dat"});
}

// Sets the umask for the scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// What stood under the result's name before: the result replaces that name alone, as a
// rename does, whichever way the names are swapped; no other file is left in the folder.
TEST_F(ResultFolder, TheResultReplacesWhateverFileOrLinkHadItsName) {
  struct Case {
    const char* label;
    void (*plant)();
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"nothing", [] {}, {"result.vtk"}},
      {"an older result", [] { writeFile("results/result.vtk", "older\n"); }, {"result.vtk"}},
      {"a second name of the older result",
       [] {
         writeFile("results/result.vtk", "older\n");
         fs::create_hard_link("results/result.vtk", "results/copy.vtk");
       },
       {"copy.vtk", "result.vtk"}},
      {"a link to a file outside",
       [] { fs::create_symlink("../outside/victim", "results/result.vtk"); },
       {"result.vtk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all("results");
    fs::create_directories("results");
    c.plant();
    ResultFile file("results/result.vtk");
    writeAndCommit(file, "new text\n");
    EXPECT_EQ(readFile("results/result.vtk"), "new text\n");
    EXPECT_FALSE(fs::is_symlink("results/result.vtk"));
    EXPECT_EQ(entriesOf("results"), c.entries);
    if (fs::exists("results/copy.vtk")) {
      EXPECT_EQ(readFile("results/copy.vtk"), "older\n");
    }
    EXPECT_EQ(readFile("outside/victim"), "someone else's file\n");
  }
}

TEST_F(ResultFolder, ResultHasTheModeOfAPlainNewFile) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    {
      const Umask umask(mask);
      ResultFile file("results/result.vtk");
      writeAndCommit(file, "text");
    }
    struct stat status {};
    ASSERT_EQ(::stat("results/result.vtk", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
  }
}

// Runs of quadratic triangles on a generated mesh of level 7 (66049 nodes, a data file
// of about 20 MB), stopped while they write it.
using largerun::LargeRun;
using largerun::stoppedWhileWritingTheDataFile;

// Killed with SIGKILL while it writes the data file, the run has no chance to
// clean up: the older result must still be there byte for byte, what the run left
// must not pass for a result, and the next run must succeed all the same.
TEST(KilledRun, LeavesTheOlderResultIntactAndDoesNotBlockTheNextRun) {
  const LargeRun scratch(7);
  std::string older;
  for (int i = 0; i < 1000; ++i) older += "an older result, line " + std::to_string(i) + "\n";
  ASSERT_TRUE(stoppedWhileWritingTheDataFile(scratch, older, SIGKILL))
      << "the run ended each time before it could be killed";
  EXPECT_EQ(readFile(scratch.datPath()), older);
  const std::vector<std::string> left = entriesOf(scratch.datFolder());
  ASSERT_EQ(left.size(), 2u) << "the result and the temporary of the killed run";
  for (const std::string& name : left) {
    const bool isResult = name == scratch.datPath().filename().string();
    EXPECT_EQ(name.size() >= 4 && name.compare(name.size() - 4, 4, ".dat") == 0, isResult) << name;
  }

  const auto next = runProgram(scratch.program(), scratch.root(), scratch.options());
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(readFile(scratch.datPath()).rfind("h_min 0.0078125000000\nNODES 66049\n", 0), 0u);
}

// Stopped by Ctrl-C or a polite kill while it writes, the run removes its temporary and
// ends as the signal ends a process; the older result stays as it was.
TEST(StoppedRun, RemovesItsTemporaryAndLeavesTheOlderResultIntact) {
  const std::string older = "an older result\n";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    const LargeRun scratch(7);
    ASSERT_TRUE(stoppedWhileWritingTheDataFile(scratch, older, signal))
        << "the run ended each time before the signal came";
    EXPECT_EQ(readFile(scratch.datPath()), older);
    EXPECT_EQ(entriesOf(scratch.datFolder()),
              std::vector<std::string>{scratch.datPath().filename().string()});
  }
}

}  // namespace
