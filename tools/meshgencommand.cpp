/*
 * Turns the words of a meshgen command line into a MeshgenCommand, or prints the usage or the
 * version. Help and version requests are answered first; then a single option word anywhere sends
 * the whole line to the option readers, and otherwise the positional readers take it. Both
 * families fill the same fields through the same number parsers, so a range holds for either form.
 * A wrong line ends in a MeshgenUsageError, by which time some fields of the command may already
 * be set. Whether files exist or can be written is not looked at here.
 */
#include "meshgencommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>

#include "element/elementcatalogue.h"
#include "mesh/gmshmesh.h"
#include "meshgenerator.h"

#ifndef POISSON_VERSION
// Used only when the build does not define the version itself.
#define POISSON_VERSION "unknown"
#endif

// A const pointer at namespace scope has internal linkage by default; the extern declaration in
// the included header is what lets other sources link to this one. Limits such as the highest
// level and the smallest size are plain text here, so they must be changed along with the
// constants that the parsers test.
const char* const meshgenUsage =
    "usage: meshgen TYPE DEGREE LEVEL [ROOT]\n"
    "       meshgen all FIRST LAST [ROOT]\n"
    "       meshgen gmsh TYPE DEGREE SIZE NODEFILE ELEMENTFILE\n"
    "       meshgen import GMSHFILE NODEFILE ELEMENTFILE\n"
    "       meshgen geo TYPE DEGREE SIZE GEOFILE MSHFILE\n"
    "   or, with the option words of poisson:\n"
    "       meshgen --element tri|quad --degree 1|2 --level LEVEL [--mesh-root ROOT]\n"
    "       meshgen all --first FIRST --last LAST [--mesh-root ROOT]\n"
    "       meshgen gmsh --element tri|quad --degree 1|2 --size SIZE --nodes NODEFILE"
    " --elements ELEMENTFILE\n"
    "       meshgen import --input GMSHFILE --nodes NODEFILE --elements ELEMENTFILE\n"
    "       meshgen geo --element tri|quad --degree 1|2 --size SIZE --input GEOFILE"
    " --output MSHFILE\n"
    "       meshgen --help | --version\n"
    "  TYPE 0 = quadrilateral (quad), 1 = triangle (tri); DEGREE 1 = linear, 2 = quadratic;\n"
    "  LEVEL 0 .. 12 (2^LEVEL divisions per side); ROOT holds MeshData/ (default .);\n"
    "  SIZE 0.001 or more, the target element size of an unstructured mesh (Gmsh);\n"
    "  GMSHFILE a two-dimensional mesh of the unit square in a file Gmsh reads (.msh)\n"
    "  GEOFILE a Gmsh geometry (.geo) of any domain, meshed into MSHFILE (.msh) for\n"
    "  poisson --problem-file, its physical groups kept\n"
    "Each mesh written is reported on one line: its two files and their counts.\n";

namespace {

// Both bounds are inclusive. `name` is the word shown to the user, TYPE in the positional form or
// --degree in the other, so the message matches what was typed.
int parseInteger(std::string_view text, const std::string& name, int lowest, int highest) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no blanks and takes no leading plus sign, and it ignores the locale. It stops
  // at the first character that does not fit: "5x" yields 5 with `stop` before the x, which the
  // test against `end` refuses. A number too large for int comes back as an error.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty() || value < lowest || value > highest) {
    throw MeshgenUsageError(name + " must be an integer from " + std::to_string(lowest) + " to " +
                            std::to_string(highest) + ", not \"" + std::string(text) + "\"");
  }
  return value;
}

double parseSize(std::string_view text, const std::string& name) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The negated comparison also refuses NaN, for which every ordered comparison is false; `value <
  // smallestGmshSize` would let it through. from_chars also reads "inf", hence the test for a
  // finite value.
  if (error != std::errc() || stop != end || text.empty() || !(value >= smallestGmshSize) ||
      !std::isfinite(value)) {
    throw MeshgenUsageError(name + " must be a number from 0.001 up, not \"" + std::string(text) +
                            "\"");
  }
  return value;
}

// ---- The positional form ----

void readStructured(const std::vector<std::string>& args, MeshgenCommand& command) {
  // This check must come before args[0] is read, since an empty command line ends up here too.
  if (args.size() != 3 && args.size() != 4) throw MeshgenUsageError("expected 3 or 4 arguments");
  if (args.size() == 4) command.meshRoot = args[3];
  if (args[0] == "all") {
    command.form = MeshgenCommand::Form::all;
    command.firstLevel = parseInteger(args[1], "FIRST", 0, maxMeshLevel);
    // FIRST is the lower bound of LAST, so the range holds at least one level: "all 3 2" is
    // refused, "all 3 3" gives level 3 alone.
    command.lastLevel = parseInteger(args[2], "LAST", command.firstLevel, maxMeshLevel);
    return;
  }
  // The form is not set here: it keeps the default of MeshgenCommand, structured.
  command.elemType = parseInteger(args[0], "TYPE", 0, 1);
  command.elemDegree = parseInteger(args[1], "DEGREE", 1, 2);
  command.level = parseInteger(args[2], "LEVEL", 0, maxMeshLevel);
}

void readGmsh(const std::vector<std::string>& args, MeshgenCommand& command) {
  // args[0] is the word gmsh itself, so five arguments make six entries.
  if (args.size() != 6) throw MeshgenUsageError("gmsh expects 5 arguments");
  command.elemType = parseInteger(args[1], "TYPE", 0, 1);
  command.elemDegree = parseInteger(args[2], "DEGREE", 1, 2);
  command.size = parseSize(args[3], "SIZE");
  command.nodeFile = args[4];
  command.elementFile = args[5];
}

void readImport(const std::vector<std::string>& args, MeshgenCommand& command) {
  if (args.size() != 4) throw MeshgenUsageError("import expects 3 arguments");
  command.gmshFile = args[1];
  command.nodeFile = args[2];
  command.elementFile = args[3];
}

void readGeo(const std::vector<std::string>& args, MeshgenCommand& command) {
  if (args.size() != 6) throw MeshgenUsageError("geo expects 5 arguments");
  command.elemType = parseInteger(args[1], "TYPE", 0, 1);
  command.elemDegree = parseInteger(args[2], "DEGREE", 1, 2);
  command.size = parseSize(args[3], "SIZE");
  command.gmshFile = args[4];
  command.mshFile = args[5];
}

// "all" has no branch here because it shares its argument count and optional ROOT with the
// structured form, and readStructured tells them apart.
void readPositional(const std::vector<std::string>& args, MeshgenCommand& command) {
  if (!args.empty() && args[0] == "geo") {
    command.form = MeshgenCommand::Form::geo;
    return readGeo(args, command);
  }
  if (!args.empty() && args[0] == "gmsh") {
    command.form = MeshgenCommand::Form::gmsh;
    return readGmsh(args, command);
  }
  if (!args.empty() && args[0] == "import") {
    command.form = MeshgenCommand::Form::import;
    return readImport(args, command);
  }
  readStructured(args, command);
}

// ---- The form with option words ----

// An option word starts with '-'; "-1" and "-.5" are (bad) values of the positional form.
bool isOptionWord(const std::string& arg) {
  // A lone "-" is not an option word. The cast is needed because isdigit is undefined for negative
  // values, which a plain char can hold for non-ASCII bytes.
  return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1])) &&
         arg[1] != '.';
}

// The options of one form, read by CLI11 as words; each is converted and checked after.
// Required options are checked after CLI11 has refused unknown ones, so that a misspelt
// option is named as such.
class OptionWords {
 public:
  void add(const std::string& name, bool required = true) {
    // CLI11 keeps a reference to the string and fills it during parse. A std::map never moves its
    // entries when others are added, so the reference stays valid. The entry exists from now on,
    // which is why an optional word that was not given reads as an empty string.
    app_.add_option(name, words_[name]);
    if (required) required_.push_back(name);
  }

  void parse(const std::vector<std::string>& args) {
    app_.set_help_flag();  // --help is answered before, with the usage of every form
    app_.allow_extras();   // and named below in the order given
    // This overload of CLI11's parse takes its arguments from the back of the vector, so they are
    // handed over in reverse.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app_.parse(reversed);
    } catch (const CLI::ParseError& error) {
      throw MeshgenUsageError(oneLine(error.what()));
    }
    std::string extras;
    for (const std::string& arg : app_.remaining()) extras += " " + arg;
    if (!extras.empty())
      throw MeshgenUsageError("not an option or argument of this form:" + extras);
    for (const std::string& name : required_) {
      if (app_.count(name) == 0) throw MeshgenUsageError(name + " is required");
    }
  }

  // Only names passed to `add` may be asked for; `at` throws std::out_of_range for others, which
  // is not a usage error.
  const std::string& operator[](const std::string& name) const { return words_.at(name); }

 private:
  // CLI11's message on one line.
  static std::string oneLine(std::string message) {
    std::replace(message.begin(), message.end(), '\n', ' ');
    while (!message.empty() && message.back() == ' ') message.pop_back();
    return message;
  }

  CLI::App app_;
  std::map<std::string, std::string> words_;
  std::vector<std::string> required_;
};

int elementTypeOf(const std::string& word) {
  for (const ElementKind& element : elementCatalogue()) {
    // The first entry with this shape word settles the type; the degree is read separately.
    if (word == element.shapeWord) return element.elementType;
  }
  throw MeshgenUsageError("--element must be tri or quad, not \"" + word + "\"");
}

void readElementOptions(const OptionWords& words, MeshgenCommand& command) {
  command.elemType = elementTypeOf(words["--element"]);
  command.elemDegree = parseInteger(words["--degree"], "--degree", 1, 2);
}

void readStructuredOptions(const std::vector<std::string>& args, MeshgenCommand& command) {
  OptionWords words;
  for (const char* name : {"--element", "--degree", "--level"}) words.add(name);
  words.add("--mesh-root", false);
  words.parse(args);
  readElementOptions(words, command);
  command.level = parseInteger(words["--level"], "--level", 0, maxMeshLevel);
  // Empty when the option was left out, which stands for the working directory.
  command.meshRoot = words["--mesh-root"];
}

void readAllOptions(const std::vector<std::string>& args, MeshgenCommand& command) {
  OptionWords words;
  for (const char* name : {"--first", "--last"}) words.add(name);
  words.add("--mesh-root", false);
  words.parse(args);
  command.firstLevel = parseInteger(words["--first"], "--first", 0, maxMeshLevel);
  command.lastLevel = parseInteger(words["--last"], "--last", command.firstLevel, maxMeshLevel);
  command.meshRoot = words["--mesh-root"];
}

void readGmshOptions(const std::vector<std::string>& args, MeshgenCommand& command) {
  OptionWords words;
  for (const char* name : {"--element", "--degree", "--size", "--nodes", "--elements"}) {
    words.add(name);
  }
  words.parse(args);
  readElementOptions(words, command);
  command.size = parseSize(words["--size"], "--size");
  command.nodeFile = words["--nodes"];
  command.elementFile = words["--elements"];
}

void readImportOptions(const std::vector<std::string>& args, MeshgenCommand& command) {
  OptionWords words;
  for (const char* name : {"--input", "--nodes", "--elements"}) words.add(name);
  words.parse(args);
  command.gmshFile = words["--input"];
  command.nodeFile = words["--nodes"];
  command.elementFile = words["--elements"];
}

void readGeoOptions(const std::vector<std::string>& args, MeshgenCommand& command) {
  OptionWords words;
  for (const char* name : {"--element", "--degree", "--size", "--input", "--output"}) {
    words.add(name);
  }
  words.parse(args);
  readElementOptions(words, command);
  command.size = parseSize(words["--size"], "--size");
  command.gmshFile = words["--input"];
  command.mshFile = words["--output"];
}

void readOptionForm(const std::vector<std::string>& args, MeshgenCommand& command) {
  using Form = MeshgenCommand::Form;
  using Reader = void (*)(const std::vector<std::string>&, MeshgenCommand&);
  const std::map<std::string, std::pair<Form, Reader>> subcommands = {
      {"all", {Form::all, readAllOptions}},
      {"gmsh", {Form::gmsh, readGmshOptions}},
      {"import", {Form::import, readImportOptions}},
      {"geo", {Form::geo, readGeoOptions}},
  };
  const auto found = subcommands.find(args.front());
  // A subcommand counts only as the first argument. In "--level 3 all" the front word is --level,
  // so the structured reader runs and names "all" as an extra. front() needs a non-empty list,
  // which holds because the caller has found an option word.
  if (found == subcommands.end()) return readStructuredOptions(args, command);
  command.form = found->second.first;
  // The subcommand word is dropped, or the reader would report it as an extra.
  found->second.second(std::vector<std::string>(args.begin() + 1, args.end()), command);
}

bool asks(const std::vector<std::string>& args, std::initializer_list<const char*> words) {
  return std::any_of(args.begin(), args.end(), [&words](const std::string& arg) {
    return std::find(words.begin(), words.end(), arg) != words.end();
  });
}

}  // namespace

bool parseMeshgenCommand(const std::vector<std::string>& args, MeshgenCommand& command,
                         std::ostream& out) {
  // Comes before the choice of form because --help and --version are option words themselves and
  // would be refused there as unknown. The rest of the line is not checked, so "meshgen gmsh
  // --help" prints the usage without complaining of missing options.
  if (asks(args, {"--help", "-h"})) {
    out << meshgenUsage;
    return false;
  }
  if (asks(args, {"--version"})) {
    out << "meshgen " << POISSON_VERSION << '\n';
    return false;
  }
  // The two forms cannot be mixed: in "1 2 5 --mesh-root out" the last option selects the option
  // form, which then refuses 1 2 5 as extras.
  if (std::any_of(args.begin(), args.end(), isOptionWord)) {
    readOptionForm(args, command);
  } else {
    readPositional(args, command);
  }
  return true;
}
