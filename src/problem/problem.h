#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

/// The exact solution at one point: its value and its gradient, computed together because
/// they usually share factors (one sine-cosine pair per coordinate for a trigonometric u).
struct ExactSolution {
  double u;
  Eigen::Vector2d gradient;  ///< (du/dx, du/dy)
};

/// The formulas of one problem div(k grad u) = s on the unit square, each a function of the
/// point (x, y): the conductivity k, the source s, the prescribed normal flux q_n = k grad u . n
/// (n the outward normal) on the sides x = 0 and x = 1, and the exact solution u with its
/// gradient. The data of a problem must be balanced (the integral of s over the square equals
/// the integral of q_n over the two sides) and k du/dy must vanish on y = 0 and y = 1, the
/// sides that carry no condition.
struct ProblemFormulas {
  const char* name;         ///< chosen with --problem
  const char* description;  ///< one line: the exact solution and the data
  double (*conductivity)(double x, double y);
  double (*source)(double x, double y);
  double (*fluxOnLeftSide)(double x, double y);   ///< q_n on x = 0 (flux index 1)
  double (*fluxOnRightSide)(double x, double y);  ///< q_n on x = 1 (flux index 2)
  ExactSolution (*exact)(double x, double y);     ///< u and grad u
};

/// The data of the problem being solved; the model problem (k = 1, s = 0, normal flux -1 on
/// the side x = 0 and +1 on the side x = 1, exact solution u = x) unless another is chosen.
/// Each query stores its answer in the object and returns it. Points are rows (x, y) of X;
/// the scalar queries read the first row.
class problem2D {
 public:
  double k = 0.0;             ///< conductivity at the last queried point
  double source = 0.0;        ///< volume source at the last queried point
  double normalFlux = 0.0;    ///< normal flux of the last flux index 1 or 2 queried
  Eigen::MatrixXd fluxExact;  ///< exact flux k grad u, one row (x, y) per point of the last query
  Eigen::VectorXd uExact;     ///< exact solution per point of the last query
  ProblemFormulas formulas;   ///< the formulas queried

  /// The model problem.
  problem2D();
  /// The problem of the given formulas.
  explicit problem2D(const ProblemFormulas& problemFormulas);
  /// The built-in problem called `name`; throws RunError listing the names when there is none.
  static problem2D named(const std::string& name);
  /// The built-in problems, the model problem first.
  static std::vector<ProblemFormulas> builtIn();

  double materialProperties(const Eigen::MatrixXd& X);
  double sourceTerm(const Eigen::MatrixXd& X);
  /// index 1: the flux on the side x = 0; index 2: on the side x = 1; other indices keep the
  /// last value.
  double neumannNormalFlux(const Eigen::MatrixXd& X, const int& index);
  /// The exact flux k grad u at every point: rows(X) x 2.
  Eigen::MatrixXd neumannFlux(const Eigen::MatrixXd& X);
  /// The exact solution at every point: rows(X) entries.
  Eigen::VectorXd exactSol(const Eigen::MatrixXd& X);
};
