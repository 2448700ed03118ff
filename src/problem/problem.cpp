#include "problem/problem.h"

#include <cmath>

#include "common/runerror.h"

namespace {

using Eigen::Vector2d;

constexpr double pi = 3.14159265358979323846;

// The built-in problems. To add one, append an entry to builtInProblems below: a name, a
// one-line description and five formulas of (x, y), in the order of ProblemFormulas:
//
//   k        the conductivity, positive on the unit square;
//   s        the source, s = div(k grad u) = d(k du/dx)/dx + d(k du/dy)/dy (it enters the load
//            with a minus sign: the weak form is  int k grad u . grad v = int q_n v - int s v);
//   q_n      on x = 0: -k du/dx (the outward normal is (-1, 0)), flux index 1;
//   q_n      on x = 1: +k du/dx, flux index 2;
//   u, grad u  the exact solution, which also gives the value fixed at the origin node, and
//              its gradient (du/dx, du/dy), returned together as an ExactSolution.
//
// The problem has one fixed node, so its data must be balanced, int s = int q_n (the run stops
// otherwise), and k du/dy must vanish on y = 0 and y = 1. The tests check every entry against
// these rules by finite differences and quadrature.

// u = x: every element reproduces it.
const ProblemFormulas model = {
    "model",
    "u = x; k = 1, s = 0, q_n = -1 on x = 0 and +1 on x = 1",
    [](double, double) { return 1.0; },
    [](double, double) { return 0.0; },
    [](double, double) { return -1.0; },
    [](double, double) { return 1.0; },
    [](double x, double) {
      return ExactSolution{x, Vector2d(1.0, 0.0)};
    },
};

// u = x^2: quadratic elements reproduce it (quadrilaterals when they are parallelograms),
// linear ones do not.
const ProblemFormulas quadratic = {
    "quadratic",
    "u = x^2; k = 1, s = 2, q_n = 0 on x = 0 and 2 on x = 1",
    [](double, double) { return 1.0; },
    [](double, double) { return 2.0; },
    [](double, double) { return 0.0; },
    [](double, double) { return 2.0; },
    [](double x, double) {
      return ExactSolution{x * x, Vector2d(2.0 * x, 0.0)};
    },
};

// u = cos(pi x) cos(pi y): smooth, reproduced by no element; grad u . n = 0 on every side,
// so the source alone drives it. u = 1 at the origin.
const ProblemFormulas smooth = {
    "smooth",
    "u = cos(pi x) cos(pi y); k = 1, s = -2 pi^2 u, q_n = 0",
    [](double, double) { return 1.0; },
    [](double x, double y) { return -2.0 * pi * pi * std::cos(pi * x) * std::cos(pi * y); },
    [](double, double) { return 0.0; },
    [](double, double) { return 0.0; },
    [](double x, double y) {
      const double cx = std::cos(pi * x), sx = std::sin(pi * x);
      const double cy = std::cos(pi * y), sy = std::sin(pi * y);
      return ExactSolution{cx * cy, Vector2d(-pi * sx * cy, -pi * cx * sy)};
    },
};

// u = e^x cos(pi y) with k = 1 + x + y^2: conductivity, source and flux all vary with position.
// s = dk/dx du/dx + dk/dy du/dy + k (d2u/dx2 + d2u/dy2), with d2u/dx2 = u, d2u/dy2 = -pi^2 u.
const ProblemFormulas varying = {
    "varying",
    "u = e^x cos(pi y); k = 1 + x + y^2, s = div(k grad u), q_n = k grad u . n",
    [](double x, double y) { return 1.0 + x + y * y; },
    [](double x, double y) {
      const double u = std::exp(x) * std::cos(pi * y);
      const double dudy = -pi * std::exp(x) * std::sin(pi * y);
      return u + 2.0 * y * dudy + (1.0 + x + y * y) * (1.0 - pi * pi) * u;
    },
    [](double, double y) { return -(1.0 + y * y) * std::cos(pi * y); },
    [](double, double y) { return (2.0 + y * y) * std::exp(1.0) * std::cos(pi * y); },
    [](double x, double y) {
      const double ex = std::exp(x), cy = std::cos(pi * y), sy = std::sin(pi * y);
      return ExactSolution{ex * cy, Vector2d(ex * cy, -pi * ex * sy)};
    },
};

// u = 2 - x: every element reproduces it, so the value 2 fixed at the origin shows directly.
const ProblemFormulas offset = {
    "offset",
    "u = 2 - x; k = 1, s = 0, q_n = +1 on x = 0 and -1 on x = 1 (u = 2 at the origin)",
    [](double, double) { return 1.0; },
    [](double, double) { return 0.0; },
    [](double, double) { return 1.0; },
    [](double, double) { return -1.0; },
    [](double x, double) {
      return ExactSolution{2.0 - x, Vector2d(-1.0, 0.0)};
    },
};

const ProblemFormulas builtInProblems[] = {model, quadratic, smooth, varying, offset};

}  // namespace

problem2D::problem2D() : problem2D(model) {}

problem2D::problem2D(const ProblemFormulas& problemFormulas) : formulas(problemFormulas) {
  if (formulas.fluxOnLeftSide) boundaryFluxes = {formulas.fluxOnLeftSide, formulas.fluxOnRightSide};
}

problem2D problem2D::named(const std::string& name) {
  std::string names;
  for (const ProblemFormulas& problem : builtInProblems) {
    if (name == problem.name) return problem2D(problem);
    names += (names.empty() ? "" : ", ") + problem.name;
  }
  throw RunError("unknown problem \"" + name + "\" (the problems are " + names + ")");
}

std::vector<ProblemFormulas> problem2D::builtIn() {
  return std::vector<ProblemFormulas>(std::begin(builtInProblems), std::end(builtInProblems));
}

double problem2D::materialProperties(const Eigen::MatrixXd& X) {
  k = formulas.conductivity(X(0, 0), X(0, 1));
  return k;
}

double problem2D::sourceTerm(const Eigen::MatrixXd& X) {
  source = formulas.source(X(0, 0), X(0, 1));
  return source;
}

// For a built-in problem index 1 marks the side x = 0 and index 2 the side x = 1. Any other
// index keeps the flux of the last boundary asked for.
double problem2D::neumannNormalFlux(const Eigen::MatrixXd& X, const int& index) {
  if (index >= 1 && index <= static_cast<int>(boundaryFluxes.size())) {
    normalFlux = boundaryFluxes[static_cast<std::size_t>(index) - 1](X(0, 0), X(0, 1));
  }
  return normalFlux;
}

Eigen::MatrixXd problem2D::neumannFlux(const Eigen::MatrixXd& X) {
  fluxExact.resize(X.rows(), 2);
  for (Eigen::Index i = 0; i < X.rows(); ++i) {
    fluxExact.row(i) = formulas.conductivity(X(i, 0), X(i, 1)) *
                       formulas.exact(X(i, 0), X(i, 1)).gradient.transpose();
  }
  return fluxExact;
}

Eigen::VectorXd problem2D::exactSol(const Eigen::MatrixXd& X) {
  uExact.resize(X.rows());
  for (Eigen::Index i = 0; i < X.rows(); ++i) uExact(i) = formulas.exact(X(i, 0), X(i, 1)).u;
  return uExact;
}
