/*
 * Turns a TOML problem file into a ProblemFile, and that into the problem2D the solver queries.
 * readProblemFile parses the text, refuses unknown keys and passes one ProblemFile through the
 * readers of the mesh, the exact solution and the boundaries, which fill separate fields of it. A
 * fault found on the way ends the reading with a RunError. The boundaries are sorted into file
 * order before anything numbers them: boundaryIndex and problem() both count in that order, and
 * must go on agreeing, because the mesh tables refer to a flux or Robin formula by that number
 * alone.
 */
#include "problem/problemfile.h"

#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/runerror.h"
#include "element/configname.h"
#include "element/elementcatalogue.h"

namespace {

namespace fs = std::filesystem;

int lineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Gives messages of the form "plate.toml:7: degree must be 1 or 2". Being noreturn, it can end
// functions such as formulaAt and stringAt that have no value to return.
[[noreturn]] void fail(const std::string& path, int line, const std::string& what) {
  throw RunError(path + ":" + std::to_string(line) + ": " + what);
}

// Refuses any key of `table` not among `known`: a misspelt key would otherwise be ignored.
void requireKnownKeys(const toml::table& table, const std::set<std::string>& known,
                      const std::string& path, const std::string& where) {
  // A toml::table iterates by key, not by place in the file, so with two unknown keys the
  // alphabetically first is the one reported.
  for (const auto& [key, value] : table) {
    if (known.count(std::string(key.str())) != 0) continue;
    std::string list;
    for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
    fail(path, lineOf(value),
         "unknown key \"" + std::string(key.str()) + "\" " + where + " (known: " + list + ")");
  }
}

// A formula: a string, or a number written as one.
Formula formulaAt(const toml::node& node, const std::string& path, const std::string& key) {
  const FormulaOrigin origin{path, lineOf(node), key};
  if (const auto* text = node.as_string()) return Formula(text->get(), origin);
  if (node.is_number()) {
    std::ostringstream number;
    // 17 significant digits bring any double back unchanged from its text: 0.1 is written
    // 0.10000000000000001, which reads as the same double. The default 6 digits would round the
    // number.
    number.precision(17);
    number << node.value<double>().value();
    return Formula(number.str(), origin);
  }
  fail(path, lineOf(node), key + " must be a formula (a string such as \"1 + x*y\") or a number");
}

std::optional<Formula> optionalFormula(const toml::table& table, const std::string& key,
                                       const std::string& path, const std::string& label) {
  // The key is what is looked up and the label is what messages show, such as "boundary inlet:
  // where" for the key "where". An absent key is no error here; the caller decides what it means.
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::nullopt;
  return formulaAt(*node, path, label);
}

std::string stringAt(const toml::node& node, const std::string& path, const std::string& key) {
  if (const auto* text = node.as_string()) return text->get();
  fail(path, lineOf(node), key + " must be a string");
}

// A path of the file, taken from the problem file's folder.
std::string pathAt(const toml::node& node, const std::string& path, const std::string& key) {
  const fs::path given = stringAt(node, path, key);
  // Must come before the join below: the folder joined with an empty path would name the folder
  // itself.
  if (given.empty()) fail(path, lineOf(node), key + " is empty");
  if (given.is_absolute()) return given.string();
  // For the problem file cases/a.toml, "../m/b.msh" becomes cases/../m/b.msh and then m/b.msh, so
  // the result does not depend on where the paths inside the file were thought to start.
  return (fs::path(path).parent_path() / given).lexically_normal().string();
}

// Both keys are optional. One left out stays unset, and requireAskedKind then accepts whatever the
// mesh holds.
void readElement(const toml::table& mesh, const std::string& path, ProblemFile& problem) {
  if (const toml::node* element = mesh.get("element")) {
    const std::string shape = stringAt(*element, path, "element");
    if (shape != "tri" && shape != "quad") {
      fail(path, lineOf(*element), "element must be \"tri\" or \"quad\", not \"" + shape + "\"");
    }
    problem.elemType = shape == "tri" ? 1 : 0;
  }
  if (const toml::node* degree = mesh.get("degree")) {
    // value_exact takes a TOML integer only, so 2.0 and "2" are refused like 3 is.
    const std::optional<int64_t> value = degree->value_exact<int64_t>();
    if (!value || (*value != 1 && *value != 2))
      fail(path, lineOf(*degree), "degree must be 1 or 2");
    problem.elemDegree = static_cast<int>(*value);
  }
}

void readMesh(const toml::table& root, const std::string& path, ProblemFile& problem) {
  const toml::node* node = root.get("mesh");
  if (node == nullptr || !node->is_table()) {
    fail(path, node ? lineOf(*node) : 1,
         "a problem file needs a [mesh] table with file = \"...\" (a Gmsh file) or nodes = "
         "\"...\" and elements = \"...\"");
  }
  const toml::table& mesh = *node->as_table();
  requireKnownKeys(mesh, {"file", "nodes", "elements", "element", "degree"}, path, "in [mesh]");
  if (const toml::node* file = mesh.get("file")) problem.meshFile = pathAt(*file, path, "file");
  if (const toml::node* nodes = mesh.get("nodes")) problem.nodeFile = pathAt(*nodes, path, "nodes");
  if (const toml::node* elements = mesh.get("elements"))
    problem.elementFile = pathAt(*elements, path, "elements");
  // True as soon as one of the pair is named, so that half a pair is caught below and not taken
  // for no pair at all.
  const bool files = !problem.nodeFile.empty() || !problem.elementFile.empty();
  // The first comparison holds when neither form is given (empty and no files) or when both are (a
  // mesh file and files); the second part refuses nodes without elements and the reverse. After
  // it, readDomainMesh can choose by meshFile alone.
  if (problem.meshFile.empty() == !files ||
      (files && (problem.nodeFile.empty() || problem.elementFile.empty()))) {
    fail(path, lineOf(*node),
         "[mesh] names either file = \"...\" (a Gmsh file) or both nodes = \"...\" and "
         "elements = \"...\"");
  }
  readElement(mesh, path, problem);
}

void readExact(const toml::table& root, const std::string& path, ProblemFile& problem) {
  problem.exact = optionalFormula(root, "exact", path, "exact");
  const toml::node* gradient = root.get("exact_gradient");
  if (gradient == nullptr) return;
  const toml::array* pair = gradient->as_array();
  if (pair == nullptr || pair->size() != 2) {
    fail(path, lineOf(*gradient), "exact_gradient must be a list of two formulas [du/dx, du/dy]");
  }
  // The two derivatives are set together and only beside exact, which is why problem() need test
  // only exactDx before using all three.
  if (!problem.exact) fail(path, lineOf(*gradient), "exact_gradient is given without exact");
  problem.exactDx = formulaAt(*pair->get(0), path, "exact_gradient du/dx");
  problem.exactDy = formulaAt(*pair->get(1), path, "exact_gradient du/dy");
}

// The one condition of a boundary table: value, flux or robin = { a = ..., g = ... }.
void readCondition(const toml::table& table, const std::string& path, BoundaryCondition& b) {
  const std::string label = "boundary " + b.name;
  // Counting first settles two things: value and flux together give 2 and are refused, and an
  // empty table gives 0. With exactly one present, the last branch below can only be robin, so its
  // lookup cannot be null.
  int conditions = 0;
  for (const char* key : {"value", "flux", "robin"}) conditions += table.contains(key) ? 1 : 0;
  if (conditions != 1) {
    fail(path, b.line, label + " needs exactly one of value, flux or robin");
  }
  if (const toml::node* value = table.get("value")) {
    b.kind = ConditionKind::value;
    b.formulas = {formulaAt(*value, path, label + ": value")};
  } else if (const toml::node* flux = table.get("flux")) {
    b.kind = ConditionKind::flux;
    b.formulas = {formulaAt(*flux, path, label + ": flux")};
  } else {
    const toml::node& robin = *table.get("robin");
    const toml::table* ag = robin.as_table();
    if (ag == nullptr || !ag->contains("a") || !ag->contains("g")) {
      fail(path, lineOf(robin), label + ": robin must be a table { a = ..., g = ... }");
    }
    requireKnownKeys(*ag, {"a", "g"}, path, "in " + label + ": robin");
    b.kind = ConditionKind::robin;
    // The order a, g is fixed: problem() reads formulas[0] as a and formulas[1] as g.
    b.formulas = {formulaAt(*ag->get("a"), path, label + ": robin a"),
                  formulaAt(*ag->get("g"), path, label + ": robin g")};
  }
}

void readBoundaries(const toml::table& root, const std::string& path, ProblemFile& problem) {
  const toml::node* node = root.get("boundary");
  // No boundary at all is accepted; applyBoundaryConditions then fixes one node instead.
  if (node == nullptr) return;
  if (!node->is_table()) fail(path, lineOf(*node), "boundary must hold [boundary.NAME] tables");
  // These tables too come by name and not by place, hence the sort after the loop.
  for (const auto& [key, value] : *node->as_table()) {
    BoundaryCondition b;
    b.name = std::string(key.str());
    b.line = lineOf(value);
    const toml::table* table = value.as_table();
    if (table == nullptr) fail(path, b.line, "boundary." + b.name + " must be a table");
    requireKnownKeys(*table, {"value", "flux", "robin", "where"}, path,
                     "in [boundary." + b.name + "]");
    readCondition(*table, path, b);
    b.where = optionalFormula(*table, "where", path, "boundary " + b.name + ": where");
    problem.boundaries.push_back(std::move(b));
  }
  // The file's order decides which value a node on two value boundaries takes.
  std::stable_sort(
      problem.boundaries.begin(), problem.boundaries.end(),
      [](const BoundaryCondition& a, const BoundaryCondition& b) { return a.line < b.line; });
}

toml::table parseFile(const std::string& path) {
  std::error_code failed;
  // With the error_code overload a failed query returns false and does not throw, so a missing
  // file, a folder and an unreachable path all end in the same message.
  if (!fs::is_regular_file(path, failed)) {
    throw RunError(path + ": cannot read the problem file (no such file)");
  }
  try {
    return toml::parse_file(path);
  } catch (const toml::parse_error& error) {
    fail(path, static_cast<int>(error.source().begin.line), std::string(error.description()));
  }
}

}  // namespace

ProblemFile readProblemFile(const std::string& path) {
  const toml::table root = parseFile(path);
  requireKnownKeys(
      root, {"name", "mesh", "conductivity", "source", "exact", "exact_gradient", "boundary"}, path,
      "at the top level");
  ProblemFile problem;
  problem.path = path;
  // The default name is the file's stem: cases/plate.toml gives "plate".
  problem.name = fs::path(path).stem().string();
  if (const toml::node* name = root.get("name")) {
    problem.name = stringAt(*name, path, "name");
    if (!isResultNamePart(problem.name)) {
      fail(path, lineOf(*name),
           "name must be a file name part without '/', not empty, '.' or '..': the result files "
           "are named after it");
    }
  }
  readMesh(root, path, problem);
  // Without the key the ProblemFile keeps its defaults, conductivity 1 and source 0.
  if (auto k = optionalFormula(root, "conductivity", path, "conductivity"))
    problem.conductivity = *k;
  if (auto s = optionalFormula(root, "source", path, "source")) problem.source = *s;
  readExact(root, path, problem);
  readBoundaries(root, path, problem);
  return problem;
}

// Counts the boundaries of the same kind up to and including b, so the result starts at 1: for
// flux, value, flux the indices are 1, 1, 2. b must be a valid position in boundaries.
int ProblemFile::boundaryIndex(std::size_t b) const {
  int index = 0;
  for (std::size_t i = 0; i <= b; ++i) index += boundaries[i].kind == boundaries[b].kind ? 1 : 0;
  return index;
}

namespace {

// du/dx and du/dy by central differences, for an exact solution given without its gradient:
// the step balances truncation against rounding (error about 1e-10 relative).
Eigen::Vector2d numericalGradient(const Formula& u, double x, double y) {
  // The step grows with the coordinate, 1e-5 at x = 0 and 1e-4 at x = 9, and the 1 keeps it from
  // vanishing at the origin. At a point on the mesh boundary u is sampled up to one step outside,
  // so its formula must be defined there.
  const double hx = 1e-5 * (1.0 + std::abs(x)), hy = 1e-5 * (1.0 + std::abs(y));
  return {(u(x + hx, y) - u(x - hx, y)) / (2 * hx), (u(x, y + hy) - u(x, y - hy)) / (2 * hy)};
}

}  // namespace

// Value boundaries are not passed on here; valueTable evaluates them into the mesh. Without an
// exact formula formulas.exact stays empty, and hasExactSolution reports false.
problem2D ProblemFile::problem() const {
  ProblemFormulas formulas;
  formulas.name = name;
  formulas.description = "read from " + path;
  formulas.conductivity = conductivity;
  formulas.source = source;
  if (exact && exactDx) {
    // The formulas are captured by copy, so the returned problem does not depend on this
    // ProblemFile staying alive.
    formulas.exact = [u = *exact, dx = *exactDx, dy = *exactDy](double x, double y) {
      return ExactSolution{u(x, y), Eigen::Vector2d(dx(x, y), dy(x, y))};
    };
  } else if (exact) {
    formulas.exact = [u = *exact](double x, double y) {
      return ExactSolution{u(x, y), numericalGradient(u, x, y)};
    };
  }
  // The side fluxes are still empty here, so the constructor adds none and the first flux pushed
  // below gets index 1, as boundaryIndex counts it.
  problem2D example(formulas);
  for (const BoundaryCondition& b : boundaries) {
    if (b.kind == ConditionKind::flux) example.boundaryFluxes.push_back(b.formulas[0]);
    if (b.kind == ConditionKind::robin)
      example.robinConditions.push_back({b.formulas[0], b.formulas[1]});
  }
  return example;
}
