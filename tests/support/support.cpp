/*
 * Gives the tests file, directory and process access, and parses the text of result files.
 * Failures to read, write or create a scratch directory are thrown, while the two destructors
 * swallow theirs. runProgram sends a program's streams to files in a ScratchDir and reads them
 * back before that directory goes away. largestErrorAgainstX passes readFile's text through
 * sectionsOf. WorkingDirectory changes state of the whole process, so nested scopes must end in
 * reverse order.
 */
#include "support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

fs::path sourceDir() { return POISSON_SOURCE_DIR; }
fs::path binDir() { return POISSON_BIN_DIR; }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the six X in place, so it needs a writable buffer; path_ takes the name
  // after that.
  std::string pattern = (fs::temp_directory_path() / "poisson-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create scratch dir");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A directory without owner write permission cannot be emptied, so the permissions come back
  // before remove_all.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

WorkingDirectory::WorkingDirectory(const fs::path& dir) : previous_(fs::current_path()) {
  fs::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

namespace {

std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  // A quote inside the word closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : word) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::map<std::string, Section> sectionsOf(const std::string& text) {
  std::map<std::string, Section> sections;
  std::istringstream lines(text);
  Section* open = nullptr;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    if (std::isalpha(static_cast<unsigned char>(line.empty() ? ' ' : line[0]))) {
      std::string keyword;
      words >> keyword;
      // Adding to a std::map leaves its other elements in place, so this pointer stays valid. A
      // repeated keyword continues its earlier section.
      open = &sections[keyword];
      words >> open->value;
    } else if (open != nullptr && !line.empty()) {
      open->rows.emplace_back();
      for (double number; words >> number;) open->rows.back().push_back(number);
    }
  }
  return sections;
}

std::vector<std::string> filesBelow(const std::filesystem::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files.push_back(std::filesystem::relative(entry.path(), root).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

double largestErrorAgainstX(const std::filesystem::path& datFile) {
  auto sections = sectionsOf(readFile(datFile));
  // A missing keyword yields an empty section here, which the size check below turns into
  // infinity.
  const auto& nodes = sections["NODES"].rows;
  const auto& U = sections["NODAL_SOLUTION_U"].rows;
  if (nodes.empty() || nodes.size() != U.size()) return INFINITY;
  double largest = 0.0;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    largest = std::max(largest, std::abs(U[n].at(0) - nodes[n].at(0)));
  }
  return largest;
}

RunResult runProgram(const fs::path& program, const fs::path& workDir,
                     const std::vector<std::string>& args) {
  ScratchDir captures;
  const fs::path outFile = captures.path() / "stdout";
  const fs::path errFile = captures.path() / "stderr";
  // The cd comes first, so a relative program path is resolved from workDir.
  std::string command =
      "cd " + shellQuoted(workDir.string()) + " && " + shellQuoted(program.string());
  for (const std::string& arg : args) command += " " + shellQuoted(arg);
  command +=
      " </dev/null >" + shellQuoted(outFile.string()) + " 2>" + shellQuoted(errFile.string());
  const int status = std::system(command.c_str());
  RunResult result;
  result.exitCode = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  // If the cd fails, the redirections are not reached, the capture files do not exist and readFile
  // throws.
  result.out = readFile(outFile);
  result.err = readFile(errFile);
  return result;
}

}  // namespace testsupport
