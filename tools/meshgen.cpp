// meshgen: writes structured meshes of the unit square for the solver.
//
//   meshgen TYPE DEGREE LEVEL [ROOT]   one configuration and level
//   meshgen all FIRST LAST [ROOT]      every configuration, levels FIRST to LAST
//
// TYPE 0 = quadrilateral, 1 = triangle; DEGREE 1 = linear, 2 = quadratic; LEVEL H
// gives 2^H element divisions per side. ROOT (default ".") is the directory that
// holds MeshData/. Exit status: 0 done, 1 a file could not be written, 2 bad usage.

#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "meshgenerator.h"

namespace {

const char* const usage =
    "usage: meshgen TYPE DEGREE LEVEL [ROOT]\n"
    "       meshgen all FIRST LAST [ROOT]\n"
    "  TYPE 0 = quadrilateral, 1 = triangle; DEGREE 1 = linear, 2 = quadratic;\n"
    "  LEVEL 0 .. 12 (2^LEVEL divisions per side); ROOT holds MeshData/ (default .)\n";

// A usage error: reported with the usage text and exit status 2.
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

int parseArgument(std::string_view text, const char* name, int lowest, int highest) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty() || value < lowest || value > highest) {
    throw UsageError(std::string(name) + " must be an integer from " + std::to_string(lowest) +
                     " to " + std::to_string(highest) + ", not \"" + std::string(text) + "\"");
  }
  return value;
}

void run(const std::vector<std::string>& args) {
  if (args.size() != 3 && args.size() != 4) throw UsageError("expected 3 or 4 arguments");
  const std::filesystem::path root = args.size() == 4 ? args[3] : ".";
  if (args[0] == "all") {
    const int first = parseArgument(args[1], "FIRST", 0, maxMeshLevel);
    const int last = parseArgument(args[2], "LAST", first, maxMeshLevel);
    for (int level = first; level <= last; ++level) {
      for (int elemType : {0, 1}) {
        for (int elemDegree : {1, 2}) writeMesh(root, elemType, elemDegree, level);
      }
    }
    return;
  }
  const int elemType = parseArgument(args[0], "TYPE", 0, 1);
  const int elemDegree = parseArgument(args[1], "DEGREE", 1, 2);
  const int level = parseArgument(args[2], "LEVEL", 0, maxMeshLevel);
  writeMesh(root, elemType, elemDegree, level);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(std::vector<std::string>(argv + 1, argv + argc));
    return 0;
  } catch (const UsageError& error) {
    std::cerr << "meshgen: " << error.what() << '\n' << usage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "meshgen: error: " << error.what() << '\n';
    return 1;
  }
}
