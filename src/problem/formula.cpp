/*
 * Binds a formula text to two variables through muParser and evaluates it by storing a point in
 * them and running the parser. The constructor defines the names, parses and evaluates once; each
 * later call only sets the point and evaluates again. Copies share one Parsed, so they also share
 * its current point.
 */
#include "problem/formula.h"

#include <muParser.h>

#include <cmath>
#include <sstream>

#include "common/runerror.h"

struct Formula::Parsed {
  std::string text;
  FormulaOrigin origin;
  // The parser keeps the addresses of x and y, so a copied Parsed would still read the original's
  // variables.
  double x = 0.0, y = 0.0;  // the variables the parser reads
  mu::Parser parser;
};

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double e = 2.71828182845904523536;

double naturalLog(double v) { return std::log(v); }
double arcTangent2(double y, double x) { return std::atan2(y, x); }

void defineNames(mu::Parser& parser, double* x, double* y) {
  parser.DefineVar("x", x);
  parser.DefineVar("y", y);
  parser.DefineConst("pi", pi);
  parser.DefineConst("e", e);
  // muparser's own log is natural in this version too; defined here so that it stays so.
  parser.DefineFun("log", naturalLog);
  parser.DefineFun("atan2", arcTangent2);
}

std::string point(double x, double y) {
  std::ostringstream text;
  // 17 significant digits tell any two doubles apart: 0.1 prints as 0.10000000000000001.
  text.precision(17);
  text << "(" << x << ", " << y << ")";
  return text.str();
}

}  // namespace

std::string FormulaOrigin::describe() const {
  return file + ":" + std::to_string(line) + " (" + key + ")";
}

Formula::Formula(const std::string& text, const FormulaOrigin& origin)
    : parsed_(std::make_shared<Parsed>()) {
  Parsed& p = *parsed_;
  p.text = text;
  p.origin = origin;
  try {
    defineNames(p.parser, &p.x, &p.y);
    p.parser.SetExpr(text);
    // The value at (0, 0) is dropped, so log(x), -infinity there, is still accepted.
    p.parser.Eval();  // parses now: a bad formula is refused before any point is evaluated
  } catch (const mu::Parser::exception_type& error) {
    throw RunError(origin.describe() + ": the formula \"" + text +
                   "\" does not parse: " + error.GetMsg());
  }
}

double Formula::unchecked(double x, double y) const {
  // Const protects only the pointer: the shared point changes here.
  parsed_->x = x;
  parsed_->y = y;
  return parsed_->parser.Eval();
}

double Formula::operator()(double x, double y) const {
  const double value = unchecked(x, y);
  if (std::isfinite(value)) return value;
  // NaN is tested first, since NaN > 0 is false and would be reported as -infinity.
  const std::string what = std::isnan(value) ? "not a number"
                           : value > 0       ? "infinity"
                                             : "-infinity";
  throw RunError(parsed_->origin.describe() + ": the formula \"" + parsed_->text + "\" gives " +
                 what + " at " + point(x, y));
}

const std::string& Formula::text() const { return parsed_->text; }
