#pragma once

#include <memory>
#include <string>

/// Where a formula was written, named in its messages: "lshape.toml:12 (source)".
struct FormulaOrigin {
  std::string file;  ///< the file that holds the formula
  int line = 0;      ///< its line in the file (1-based)
  std::string key;   ///< what the formula gives: "source", "boundary inlet: flux", ...
  std::string describe() const;
};

/// A formula in x and y, parsed once and evaluated at many points: the operators
/// + - * / ^, comparisons (< <= > >= == !=, giving 1 or 0), && ||, the conditional
/// `c ? a : b`, the constants pi and e, and the usual functions (sin, cos, tan, asin,
/// acos, atan, atan2, sinh, cosh, tanh, exp, log (natural), log10, sqrt, abs, sign,
/// min, max). Copies share the parsed formula. Not for use from several threads at once.
class Formula {
 public:
  /// Parses `text`. Throws RunError naming the origin, the position in the text and
  /// what is wrong: a syntax error, an unknown name (a variable other than x and y, an
  /// unknown function).
  Formula(const std::string& text, const FormulaOrigin& origin);

  /// The value at (x, y). Throws RunError naming the origin and the point when the
  /// value is not a finite number.
  double operator()(double x, double y) const;
  /// The same, without the check: for predicates, where any number means something.
  double unchecked(double x, double y) const;

  const std::string& text() const;

 private:
  struct Parsed;
  std::shared_ptr<Parsed> parsed_;
};
