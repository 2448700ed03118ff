#pragma once

#include <optional>
#include <string>
#include <vector>

#include "problem/formula.h"
#include "problem/problem.h"

/// What a boundary of a problem file prescribes.
enum class ConditionKind { value, flux, robin };

/// One [boundary.NAME] table of a problem file.
struct BoundaryCondition {
  std::string name;
  int line = 0;  ///< the line of its table header
  ConditionKind kind = ConditionKind::flux;
  std::vector<Formula> formulas;  ///< value: {u}; flux: {q_n}; robin: {a, g}
  std::optional<Formula> where;   ///< the edges whose nodes all give a non-zero value
};

/// A problem read from a problem file (TOML): the mesh, the equation's formulas, the
/// boundary conditions by name and optionally the exact solution.
struct ProblemFile {
  std::string path;
  std::string name;                   ///< the result files' name part
  std::string meshFile;               ///< a Gmsh file, or empty
  std::string nodeFile, elementFile;  ///< node and element files, or empty
  std::optional<int> elemType;        ///< asked for: 0 = quadrilateral, 1 = triangle
  std::optional<int> elemDegree;      ///< asked for: 1 or 2
  Formula conductivity{"1", {}};      ///< k
  Formula source{"0", {}};            ///< s
  std::optional<Formula> exact;
  std::optional<Formula> exactDx, exactDy;
  std::vector<BoundaryCondition> boundaries;  ///< in the order of the file

  /// The problem's formulas: flux index i and Robin index i are the i-th boundary of
  /// that kind in the file's order (see boundaryIndex).
  problem2D problem() const;
  /// The flux or Robin index of boundary `b` among the boundaries of its kind (1-based).
  int boundaryIndex(std::size_t b) const;
};

/// Reads and checks a problem file. Paths in it are taken from the file's folder. Throws
/// RunError naming the file and the line: a file that cannot be read, a TOML syntax error
/// (a boundary named twice is one), an unknown key, a missing or wrongly typed value, a
/// formula that does not parse.
ProblemFile readProblemFile(const std::string& path);
