/*
 * Turns command line arguments into a checked RunOptions and derives the name part of the result
 * files from it. parseRunOptions puts the current option values into a CLI11 app through
 * addOptions, parses, then makes the checks that depend on two options together. Element shapes,
 * degrees and problem names come from the element catalogue and the built-in problem list, so the
 * accepted words and the help follow those tables. Shape and degree travel as words during the
 * parse and become numbers only at its end.
 */
#include "app/runoptions.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "problem/problem.h"
#include "solvers/linearsolver.h"

#ifndef POISSON_DEFAULT_ELEM_TYPE
// Fallbacks for a build that does not define its own. The type has to be one the element catalogue
// lists, because parseRunOptions turns it into a shape word and back into a number.
#define POISSON_DEFAULT_ELEM_TYPE 1
#endif
#ifndef POISSON_DEFAULT_ELEM_DEGREE
#define POISSON_DEFAULT_ELEM_DEGREE 2
#endif
#ifndef POISSON_DEFAULT_MESH_LEVEL
#define POISSON_DEFAULT_MESH_LEVEL 5
#endif
#ifndef POISSON_VERSION
#define POISSON_VERSION "unknown"
#endif

namespace {

// The finest level the mesh generator writes: 2^12 divisions per side.
const int maxMeshLevel = 12;

const char* const description =
    "Solves div(k grad u) = s on the unit square with the finite element method and writes\n"
    "the result as a legacy VTK file and as a data file for MATLAB/Octave.\n"
    "Without options: the build's configured run, reading MeshData/ and writing vtkFiles/\n"
    "and Matlab_Postprocessing/ below the working directory.";

const char* const problemFileExample = R"(A problem file (poisson --problem-file plate.toml):

  name = "plate"                  # result files Results_2D_<element>_plate.*; default: the file's name
  conductivity = "1 + 0.5*x"      # k(x, y); default 1
  source = "-2"                   # s in div(k grad u) = s; default 0
  exact = "..."                   # optional: u(x, y), for --errors
  exact_gradient = ["...", "..."] # optional: du/dx, du/dy (else by differences)

  [mesh]
  file = "plate.msh"              # a Gmsh file (element kind from it), or:
  # nodes = "plate.nodes"  elements = "plate.elements"   (paths from the problem file's folder)

  [boundary.hole]                 # a physical curve's name, or left/right/bottom/top
  value = "0"                     # u = value
  [boundary.outer]
  flux = "1"                      # k grad u . n = flux (n outward)
  [boundary.inlet]
  where = "x < 1e-9"              # edges whose nodes all satisfy it
  robin = { a = "2", g = "1" }    # k grad u . n + a u = g
  # Boundary edges that no condition names carry zero flux.
)";

// A result name part becomes part of a file name: no folders, nothing hidden.
std::string checkNamePart(const std::string& name) {
  // CLI11 reads the returned text as the verdict: empty accepts the value, anything else is the
  // error message. The other check functions here follow the same convention.
  return isResultNamePart(name) ? ""
                                : "expected a file name part without '/', not empty, '.' or '..'";
}

// A relative residual to reach: above 0 (a solve can only come near the exact solution)
// and below 1 (a zero initial guess has residual 1 already).
std::string checkTolerance(const std::string& value) {
  // Receives how many characters std::stod read. The function stops quietly at the first one that
  // does not fit, so "0.1x" parses as 0.1 with used = 3 against a size of 4, and is refused below.
  std::size_t used = 0;
  double tolerance = 0.0;
  try {
    tolerance = std::stod(value, &used);
  } catch (const std::exception&) {
    // No number at all, or one out of range. An empty value has size 0 as well, but tolerance is
    // still 0.0 then, so the range test refuses it.
    used = 0;
  }
  // The range test is written as a negation so that "nan", which std::stod accepts, is refused
  // too: both comparisons are false for it.
  if (used != value.size() || !(tolerance > 0.0 && tolerance < 1.0)) {
    return "expected a number between 0 and 1, not " + value;
  }
  return "";
}

// Refuses only the empty text; whether the folder exists is not tested during the parse.
std::string checkNotEmpty(const std::string& value) {
  return value.empty() ? "expected a folder, not an empty text" : "";
}

// Maps each shape word to its element type, for the way back from word to number after the parse.
// Catalogue entries with the same word share one key and the last one read wins, so they have to
// agree on elementType.
std::map<std::string, int> elementShapes() {
  std::map<std::string, int> shapes;
  for (const ElementKind& element : elementCatalogue()) {
    shapes[element.shapeWord] = element.elementType;
  }
  return shapes;
}

// The opposite direction of elementShapes, used for the default shape. An unlisted type gives an
// empty word.
std::string shapeWordOf(int elementType) {
  for (const ElementKind& element : elementCatalogue()) {
    if (element.elementType == elementType) return element.shapeWord;
  }
  return "";
}

// The values --element takes, the shape of fewer corners first: tri, quad.
std::vector<std::string> shapeWords() {
  // The map sorts by corner count and folds entries that differ only in degree into one, so a
  // catalogue with 4, 3 and 3 corners yields two words, the one with 3 corners first.
  std::map<int, std::string> byCorners;
  for (const ElementKind& element : elementCatalogue()) {
    byCorners[element.nOfCorners] = element.shapeWord;
  }
  std::vector<std::string> words;
  for (const auto& shape : byCorners) words.push_back(shape.second);
  return words;
}

// The values --degree takes, lowest first: 1, 2.
std::vector<std::string> degreeWords() {
  // The set both sorts the degrees and drops those repeated by several shapes.
  std::set<int> degrees;
  for (const ElementKind& element : elementCatalogue()) degrees.insert(element.elementDegree);
  std::vector<std::string> words;
  for (int degree : degrees) words.push_back(std::to_string(degree));
  return words;
}

// "{a,b}", as CLI11 shows a set of values in its messages.
std::string wordSet(const std::vector<std::string>& words) {
  std::string set;
  for (const std::string& word : words) set += (set.empty() ? "{" : ",") + word;
  return set + "}";
}

// The names of the built-in problems, and a help text giving each one's exact solution and data.
std::vector<std::string> problemNames() {
  std::vector<std::string> names;
  for (const ProblemFormulas& problem : problem2D::builtIn()) names.push_back(problem.name);
  return names;
}

std::string problemHelp() {
  std::string help = "problem data:";
  for (const ProblemFormulas& problem : problem2D::builtIn()) {
    help += std::string("\n  ") + problem.name + ": " + problem.description;
  }
  return help;
}

// CLI11's messages, on one line, with the program's prefix taken by the caller.
std::string oneLine(std::string message) {
  // Newlines become spaces first, so that the loop below also removes trailing ones: "a\nb\n"
  // turns into "a b " and then "a b".
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message;
}

// An option whose value is one of `words`. The help shows "{a,b}=default"; CLI11's own
// messages name the set as well ("x not in {a,b}", "1 required :{a,b} missing").
void addWordOption(CLI::App& app, const std::string& name, std::string& value,
                   const std::vector<std::string>& words, const std::string& help) {
  // The option text is put together now, while value still holds the default; the parse later
  // overwrites value through the reference, which therefore has to outlive the app's parse.
  app.add_option(name, value, help)
      ->check(CLI::IsMember(words))
      ->type_name("")
      ->option_text(wordSet(words) + "=" + value);
}

// Registers every option on app. CLI11 keeps references to the fields of options and to shape and
// degree, so all of them must live until the parse is over, and their values on entry are the ones
// that stay when an option is not given.
void addOptions(CLI::App& app, RunOptions& options, std::string& shape, std::string& degree) {
  const std::vector<std::string> shapes = shapeWords();
  std::string shapeHelp = "element shape: " + shapes.front();
  for (std::size_t k = 1; k < shapes.size(); ++k) shapeHelp += " or " + shapes[k];
  addWordOption(app, "--element", shape, shapes, shapeHelp);
  addWordOption(app, "--degree", degree, degreeWords(), "element degree: 1 linear, 2 quadratic");
  auto* level = app.add_option("--level", options.meshRefinement,
                               "mesh level H: 2^H element divisions per side")
                    ->check(CLI::Range(0, maxMeshLevel))
                    ->type_name("H")
                    ->default_str(std::to_string(options.meshRefinement));
  auto* meshRoot = app.add_option("--mesh-root", options.meshRoot, "folder that holds MeshData/")
                       ->check(CLI::Validator(checkNotEmpty, "DIR"))
                       ->default_str(".");
  app.add_option("--output-root", options.outputRoot,
                 "folder that receives vtkFiles/ and Matlab_Postprocessing/; missing result "
                 "folders are created")
      ->check(CLI::Validator(checkNotEmpty, "DIR"))
      ->default_str(".");
  auto* nodes =
      app.add_option("--nodes", options.nodeFile, "node file of a mesh anywhere (with --elements)")
          ->check(CLI::ExistingFile)
          ->type_name("FILE");
  auto* elements = app.add_option("--elements", options.elementFile,
                                  "element file of a mesh anywhere (with --nodes)")
                       ->check(CLI::ExistingFile)
                       ->type_name("FILE");
  // An exclusion in CLI11 holds whichever option comes first. --elements needs no exclusions of
  // its own: it requires --nodes, which already rules out --mesh-root and --level.
  nodes->needs(elements)->excludes(meshRoot)->excludes(level);
  elements->needs(nodes);
  app.add_option("--name", options.resultName,
                 "name part of the result files Results<config>_<NAME>.vtk/.dat (default: "
                 "Mesh<H>, or the node file's name without extension with --nodes)")
      ->check(CLI::Validator(checkNamePart, "NAME"));
  auto* problem = app.add_option("--problem", options.problem, problemHelp())
                      ->check(CLI::IsMember(problemNames()))
                      ->type_name("NAME")
                      ->default_str(options.problem);
  // Excludes the options that name a mesh or a problem, since the file supplies both. Unlike
  // --nodes, the path is not tested for existence here, so a wrong one passes the parse.
  app.add_option("--problem-file", options.problemFile,
                 "a problem of your own (TOML): mesh, formulas and boundary conditions; "
                 "see the example below")
      ->type_name("FILE")
      ->excludes(problem)
      ->excludes(nodes)
      ->excludes(elements)
      ->excludes(level)
      ->excludes(meshRoot);
  app.add_option("--solver", options.solver,
                 "linear solver: ldlt or cholmod (sparse Cholesky), amg (conjugate gradients "
                 "with algebraic multigrid, also under mpirun)")
      ->check(CLI::IsMember(LinearSolver::names()))
      ->default_str(options.solver);
  app.add_flag("--errors", options.errors,
               "print the errors of the solution against the problem's exact solution on "
               "standard output, one \"name value\" line each: mesh_size, nodes, elements, "
               "L2_error, H1_error, max_nodal_error");
  // default_str changes only what the help shows. Without the option, the run uses the value
  // options.tolerance already has, so a new default must be changed in both places.
  app.add_option("--tolerance", options.tolerance,
                 "amg: stop when the residual is this fraction of the right-hand side")
      ->check(CLI::Validator(checkTolerance, "TOL"))
      ->default_str("1e-10");
  app.add_option("--max-iterations", options.maxIterations,
                 "amg: iterations allowed; not converged within them is an error")
      ->check(CLI::Range(1, std::numeric_limits<int>::max()))
      ->type_name("N")
      ->default_str(std::to_string(options.maxIterations));
  addWordOption(app, "--format", options.format, {"legacy", "vtu"},
                "result files: legacy (the VTK file and the data file, in text), or vtu "
                "(binary VTK XML: one piece per MPI rank and the .pvtu that opens them all, "
                "for large meshes; no data file)");
  app.add_flag("--compress", options.compress, "vtu: compress the pieces with zlib");
  app.add_flag("-v,--verbose", options.verbose,
               "report each stage on standard error as it ends, then a table of stage times");
  app.set_version_flag("--version", std::string("poisson ") + POISSON_VERSION);
  app.footer(problemFileExample);
}

}  // namespace

// Sets the build's defaults before any parse, which is why the help can show them.
RunOptions::RunOptions()
    : elemType(POISSON_DEFAULT_ELEM_TYPE),
      elemDegree(POISSON_DEFAULT_ELEM_DEGREE),
      meshRefinement(POISSON_DEFAULT_MESH_LEVEL) {}

// A problem other than the model one adds its name, so that its results do not take the
// place of the model problem's.
std::string RunOptions::resultNamePart() const {
  // A name given by the user is taken as it stands, without the problem's suffix. Otherwise stem()
  // drops the folder and the last extension: "meshes/plate.nodes" gives "plate" for the model
  // problem, and level 5 with a problem "p" gives "Mesh5_p".
  if (!resultName.empty()) return resultName;
  const std::string problemPart = problem == "model" ? "" : "_" + problem;
  if (!nodeFile.empty()) return std::filesystem::path(nodeFile).stem().string() + problemPart;
  return "Mesh" + std::to_string(meshRefinement) + problemPart;
}

// Returns true when the run should go ahead, and false when help or version text was written to
// out instead. Bad input throws CommandLineError, by which time options may already hold some
// parsed values. The arguments must come without the program name, because the app has no
// positional option to take it.
bool parseRunOptions(const std::vector<std::string>& arguments, RunOptions& options,
                     std::ostream& out) {
  CLI::App app(description, "poisson");
  // Shape and degree are read as words, so that "1.5" is refused as a degree, not cut to 1.
  std::string shape = shapeWordOf(options.elemType);
  std::string degree = std::to_string(options.elemDegree);
  addOptions(app, options, shape, degree);
  // CLI11's parse of a vector takes arguments from the back, so {"--level", "3"} has to be passed
  // as {"3", "--level"}.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must stand before the general one, or they would be reported as errors.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return false;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return false;
  } catch (const CLI::ParseError& error) {
    throw CommandLineError{oneLine(error.what())};
  }
  // This rule depends on the value of --solver, not just its presence, so it is checked after the
  // parse. Counting occurrences refuses the option even when its value equals the default.
  if (options.solver != "amg") {
    for (const char* option : {"--tolerance", "--max-iterations"}) {
      if (app.count(option) > 0) {
        throw CommandLineError{std::string(option) + " applies to --solver amg only"};
      }
    }
  }
  if (options.compress && options.format != "vtu") {
    throw CommandLineError{"--compress applies to --format vtu only"};
  }
  // Recorded from the occurrence count, since elemType and elemDegree hold a number either way and
  // cannot tell a default from a choice.
  options.elementGiven = app.count("--element") > 0;
  options.degreeGiven = app.count("--degree") > 0;
  // A typed word is always found, because the membership check drew on the same catalogue. The
  // default word skips that check, and at() throws if the catalogue lacks it.
  options.elemType = elementShapes().at(shape);
  options.elemDegree = std::stoi(degree);
  return true;
}
