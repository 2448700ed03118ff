// Formulas of problem files: values against the same expression in C++, the names a user
// expects (pi, e, log natural, atan2, comparisons), and the refusals, each naming where the
// formula was written, what is wrong and, for a bad value, the point.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "problem/formula.h"

namespace {

// Its three fields come back as the start of every message expected below: heat.toml:7 (source).
const FormulaOrigin origin{"heat.toml", 7, "source"};

TEST(Formula, EvaluatesAsTheSameExpressionInCpp) {
  const double pi = std::acos(-1.0);
  struct Case {
    const char* text;
    std::function<double(double, double)> expected;
  };
  // Comparisons yield 1 or 0, so the product of two of them acts as a logical and. The last case
  // makes sure the constant e does not break the exponent of a number such as 1e-9.
  const std::vector<Case> cases = {
      {"1 + 0.5*x - y^2", [](double x, double y) { return 1 + 0.5 * x - y * y; }},
      {"sin(pi*x)*cos(pi*y)",
       [&](double x, double y) { return std::sin(pi * x) * std::cos(pi * y); }},
      {"exp(x)*log(2 + y)", [](double x, double y) { return std::exp(x) * std::log(2 + y); }},
      {"e^x", [](double x, double) { return std::exp(x); }},
      {"atan2(y, x) + sqrt(abs(x))",
       [](double x, double y) { return std::atan2(y, x) + std::sqrt(std::abs(x)); }},
      {"x < 0.5 ? 1 : 2", [](double x, double) { return x < 0.5 ? 1.0 : 2.0; }},
      {"(x > 0.2) * (y <= 0.3)",
       [](double x, double y) { return (x > 0.2 && y <= 0.3) ? 1.0 : 0.0; }},
      {"1e-9 + 2.5E3", [](double, double) { return 1e-9 + 2.5e3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Formula formula(c.text, origin);
    // The points keep every case finite, since a call throws on any other value: y is never
    // negative under log(2 + y), and sqrt gets abs(x).
    for (double x : {-0.7, 0.0, 0.3, 1.0}) {
      for (double y : {0.0, 0.25, 0.9}) {
        // The bound is absolute near zero and relative for large values: about 2.5e-11 for the
        // last case, whose value is near 2500.
        EXPECT_NEAR(formula(x, y), c.expected(x, y), 1e-14 * (1 + std::abs(c.expected(x, y))));
      }
    }
  }
}

TEST(Formula, CopiesShareTheFormulaAndKeepTheirVariables) {
  const Formula original("x + 10*y", origin);
  const Formula copy = original;
  EXPECT_EQ(copy(1.0, 2.0), 21.0);
  // Evaluated after the copy: if y kept the copy's 2, this would give 23 instead of 3.
  EXPECT_EQ(original(3.0, 0.0), 3.0);
  EXPECT_EQ(copy.text(), "x + 10*y");
}

// Returns the message of the RunError that work throws, or "(accepted)" if it throws nothing, so a
// missing refusal shows up in the failed comparison. Other exceptions pass through and fail the
// test.
std::string refusal(const std::function<void()>& work) {
  try {
    work();
  } catch (const RunError& error) {
    return error.what();
  }
  return "(accepted)";
}

TEST(Formula, ABadFormulaIsRefusedNamingWhereItWasWritten) {
  struct Case {
    const char* text;
    const char* what;  // part of muparser's message
  };
  const std::vector<Case> cases = {
      {"2*(x", "Missing parenthesis"},         {"1 + z", "\"z\""},          {"foo(x)", "\"foo\""},
      {"x +", "Unexpected end of expression"}, {"", "Expression is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Constructing is enough to be refused; the formula is never evaluated.
    const std::string message = refusal([&] { Formula(c.text, origin); });
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // message begins with this prefix.
    EXPECT_EQ(message.rfind("heat.toml:7 (source): the formula \"" + std::string(c.text) +
                                "\" does not parse: ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find(c.what), std::string::npos) << message;
  }
}

TEST(Formula, ANonFiniteValueIsRefusedWithThePoint) {
  // Both texts parse, so the refusals below come from the calls.
  const Formula root("sqrt(x)", origin), inverse("1/y", origin);
  EXPECT_EQ(refusal([&] { root(-0.5, 0.25); }),
            "heat.toml:7 (source): the formula \"sqrt(x)\" gives not a number at (-0.5, 0.25)");
  EXPECT_EQ(refusal([&] { inverse(1.0, 0.0); }),
            "heat.toml:7 (source): the formula \"1/y\" gives infinity at (1, 0)");
  EXPECT_TRUE(std::isnan(root.unchecked(-1.0, 0.0)));  // predicates take any value
}

}  // namespace
