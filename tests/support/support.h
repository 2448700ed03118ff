#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Helpers shared by the test programs: paths of the checkout and of the built
// programs, whole-file I/O, scratch directories and running a program.
namespace testsupport {

std::filesystem::path sourceDir();  ///< root of the checkout
std::filesystem::path binDir();     ///< where the built programs are

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

/// A fresh empty directory, removed with everything in it at the end of the scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Makes `dir` the working directory for the scope, restoring the previous one after.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

struct RunResult {
  int exitCode;     ///< exit status, or -1 when the program did not exit normally
  std::string out;  ///< everything written to standard output
  std::string err;  ///< everything written to standard error
};

/// One section of a result file: the number on its keyword line and the rows after it.
struct Section {
  double value = 0;
  std::vector<std::vector<double>> rows;
};

/// The sections of a result file by keyword: a line that starts with a letter opens a
/// section, every other line is a row of numbers of the open one.
std::map<std::string, Section> sectionsOf(const std::string& text);

/// Every regular file below `root`, relative to it, sorted.
std::vector<std::string> filesBelow(const std::filesystem::path& root);

/// The largest |U - x| over the nodes of a data file: its solution against u = x. Infinity
/// when the file has no nodes or not one value per node.
double largestErrorAgainstX(const std::filesystem::path& datFile);

/// Runs `program` (a path) with `args` in `workDir`, capturing both output streams.
RunResult runProgram(const std::filesystem::path& program, const std::filesystem::path& workDir,
                     const std::vector<std::string>& args = {});

}  // namespace testsupport
