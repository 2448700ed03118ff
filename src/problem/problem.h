#pragma once

#include <Eigen/Dense>
#include <functional>
#include <string>
#include <vector>

/// The exact solution at one point: its value and its gradient, computed together because
/// they usually share factors (one sine-cosine pair per coordinate for a trigonometric u).
struct ExactSolution {
  double u;
  Eigen::Vector2d gradient;  ///< (du/dx, du/dy)
};

/// A function of the point (x, y).
using PointFormula = std::function<double(double x, double y)>;

/// The formulas of one problem div(k grad u) = s, each a function of the point (x, y): the
/// conductivity k, the source s, the prescribed normal flux q_n = k grad u . n (n the outward
/// normal) on the sides x = 0 and x = 1 of the unit square, and the exact solution u with its
/// gradient. The data of a built-in problem must be balanced (the integral of s over the
/// square equals the integral of q_n over the two sides) and k du/dy must vanish on y = 0 and
/// y = 1, the sides that carry no condition. A problem read from a problem file leaves the
/// two side fluxes empty (its conditions are in problem2D::boundaryFluxes and robinConditions)
/// and `exact` empty when it gives no exact solution.
struct ProblemFormulas {
  std::string name;         ///< chosen with --problem, or the problem file's name
  std::string description;  ///< one line: the exact solution and the data
  PointFormula conductivity;
  PointFormula source;
  PointFormula fluxOnLeftSide;                             ///< q_n on x = 0 (flux index 1)
  PointFormula fluxOnRightSide;                            ///< q_n on x = 1 (flux index 2)
  std::function<ExactSolution(double x, double y)> exact;  ///< u and grad u
};

/// A Robin condition k grad u . n + a u = g on a boundary.
struct RobinFormulas {
  PointFormula a;
  PointFormula g;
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
  /// The prescribed normal flux of flux index i (the last column of a Neumann face) is
  /// boundaryFluxes[i - 1]: the sides x = 0 and x = 1 for a built-in problem.
  std::vector<PointFormula> boundaryFluxes;
  /// The Robin condition of Robin index i (the last column of a Robin face) is
  /// robinConditions[i - 1].
  std::vector<RobinFormulas> robinConditions;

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
  /// The flux of the given flux index (for a built-in problem, index 1: the side x = 0;
  /// index 2: the side x = 1); an index no flux has keeps the last value.
  double neumannNormalFlux(const Eigen::MatrixXd& X, const int& index);
  /// The exact flux k grad u at every point: rows(X) x 2.
  Eigen::MatrixXd neumannFlux(const Eigen::MatrixXd& X);
  /// The exact solution at every point: rows(X) entries.
  Eigen::VectorXd exactSol(const Eigen::MatrixXd& X);
  /// Whether the problem gives its exact solution.
  bool hasExactSolution() const { return static_cast<bool>(formulas.exact); }
};
