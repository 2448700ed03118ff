#pragma once

// Small meshes built in memory for the linear-system tests, the element rules of an
// element of the catalogue, and the four stages of the linear system run in order.

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <cmath>
#include <random>
#include <vector>

#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "problem/problem.h"
#include "system/systemsolve.h"

namespace testmeshes {

/// The element rule and the face rule of a configuration with their shape functions.
struct Rules {
  Rules(int elemType, int elemDegree)
      : gaussElem(2, elemType, elemDegree),
        shapeFuncElem(gaussElem),
        gaussFace(1, elemType, elemDegree),
        shapeFuncFace(gaussFace) {}
  explicit Rules(const ElementKind& element) : Rules(element.elementType, element.elementDegree) {}
  GaussQuadrature gaussElem;
  ShapeFunctions shapeFuncElem;
  GaussQuadrature gaussFace;
  ShapeFunctions shapeFuncFace;
};

/// Shape of a structured mesh of the unit square.
struct Grid {
  int nx = 3;           ///< cells along x
  int ny = 2;           ///< cells along y
  double jitter = 0.0;  ///< interior nodes move up to this fraction of the node spacing
  double angle = 0.0;   ///< the whole mesh is then turned by this angle (radians)
  unsigned seed = 1;    ///< of the jitter
};

namespace detail {

// Node numbers on the grid of vertex and mid-side positions (degree steps per cell),
// row by row from y = 0, x fastest; the 8-node quadrilateral has no cell centre.
inline std::vector<int> gridNumbers(int elemType, int k, int NX, int NY, int& count) {
  std::vector<int> id((NX + 1) * (NY + 1), -1);
  count = 0;
  for (int j = 0; j <= NY; ++j) {
    for (int i = 0; i <= NX; ++i) {
      const bool centre = elemType == 0 && k == 2 && i % 2 == 1 && j % 2 == 1;
      if (!centre) id[j * (NX + 1) + i] = count++;
    }
  }
  return id;
}

// One element of the cell whose lower-left grid position is (I, J): the vertices as
// grid offsets, then for quadratic elements the middles of the edges in order.
inline void addElement(std::vector<std::vector<int>>& rows, const std::vector<int>& id, int NX,
                       int I, int J, const std::vector<std::pair<int, int>>& vertices,
                       bool quadratic) {
  std::vector<int> row;
  for (const auto& v : vertices) row.push_back(id[(J + v.second) * (NX + 1) + I + v.first]);
  const std::size_t n = vertices.size();
  for (std::size_t e = 0; quadratic && e < n; ++e) {
    const auto& a = vertices[e];
    const auto& b = vertices[(e + 1) % n];
    row.push_back(id[(J + (a.second + b.second) / 2) * (NX + 1) + I + (a.first + b.first) / 2]);
  }
  rows.push_back(row);
}

// The elements of one cell: a quadrilateral, or two triangles whose diagonal
// alternates from cell to cell. All are listed counter-clockwise.
inline void addCell(std::vector<std::vector<int>>& rows, const std::vector<int>& id, int NX, int ci,
                    int cj, int elemType, int k) {
  const int I = k * ci, J = k * cj;
  const bool quadratic = k == 2;
  if (elemType == 0) {
    addElement(rows, id, NX, I, J, {{0, 0}, {k, 0}, {k, k}, {0, k}}, quadratic);
  } else if ((ci + cj) % 2 == 0) {
    addElement(rows, id, NX, I, J, {{0, 0}, {k, 0}, {k, k}}, quadratic);
    addElement(rows, id, NX, I, J, {{0, 0}, {k, k}, {0, k}}, quadratic);
  } else {
    addElement(rows, id, NX, I, J, {{0, 0}, {k, 0}, {0, k}}, quadratic);
    addElement(rows, id, NX, I, J, {{k, 0}, {k, k}, {0, k}}, quadratic);
  }
}

// Faces of the sides x = 0 (index 1, running down) and x = 1 (index 2, running up).
inline Eigen::MatrixXd neumannFaces(const std::vector<int>& id, int NX, int NY, int k) {
  const int perSide = NY / k;
  Eigen::MatrixXd NBC(2 * perSide, k + 2);
  for (int f = 0; f < perSide; ++f) {
    const int top = NY - k * f, bottom = k * f;
    for (int s = 0; s <= k; ++s) {
      NBC(f, s) = id[(top - s) * (NX + 1)];
      NBC(perSide + f, s) = id[(bottom + s) * (NX + 1) + NX];
    }
    NBC(f, k + 1) = 1;
    NBC(perSide + f, k + 1) = 2;
  }
  return NBC;
}

}  // namespace detail

/// A mesh of the given nodes (x, y) and elements (0-based node numbers), nothing more.
inline Mesh meshOf(const std::vector<std::vector<double>>& nodes,
                   const std::vector<std::vector<int>>& elements) {
  Mesh mesh;
  mesh.nOfNodes = static_cast<int>(nodes.size());
  mesh.X.resize(mesh.nOfNodes, 2);
  for (int i = 0; i < mesh.nOfNodes; ++i) mesh.X.row(i) << nodes[i][0], nodes[i][1];
  mesh.nOfElements = static_cast<int>(elements.size());
  mesh.T.resize(mesh.nOfElements, elements.empty() ? 0 : static_cast<int>(elements[0].size()));
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (std::size_t i = 0; i < elements[e].size(); ++i) mesh.T(e, i) = elements[e][i];
  }
  return mesh;
}

/// A structured mesh of the unit square, elements counter-clockwise, the Neumann faces
/// of the sides x = 0 and x = 1 and the single Dirichlet node 0 (the origin) held at 0.
inline Mesh gridMesh(int elemType, int elemDegree, const Grid& grid = Grid()) {
  const int k = elemDegree, NX = k * grid.nx, NY = k * grid.ny;
  Mesh mesh;
  const std::vector<int> id = detail::gridNumbers(elemType, k, NX, NY, mesh.nOfNodes);
  std::mt19937 random(grid.seed);
  std::uniform_real_distribution<double> shift(-grid.jitter, grid.jitter);
  mesh.X.resize(mesh.nOfNodes, 2);
  for (int j = 0; j <= NY; ++j) {
    for (int i = 0; i <= NX; ++i) {
      if (id[j * (NX + 1) + i] < 0) continue;
      const bool interior = i > 0 && i < NX && j > 0 && j < NY;
      double x = double(i) / NX + (interior ? shift(random) / NX : 0.0);
      double y = double(j) / NY + (interior ? shift(random) / NY : 0.0);
      const double c = std::cos(grid.angle), s = std::sin(grid.angle);
      mesh.X.row(id[j * (NX + 1) + i]) << 0.5 + c * (x - 0.5) - s * (y - 0.5),
          0.5 + s * (x - 0.5) + c * (y - 0.5);
    }
  }
  std::vector<std::vector<int>> rows;
  for (int cj = 0; cj < grid.ny; ++cj) {
    for (int ci = 0; ci < grid.nx; ++ci) detail::addCell(rows, id, NX, ci, cj, elemType, k);
  }
  mesh.nOfElements = static_cast<int>(rows.size());
  mesh.T.resize(mesh.nOfElements, rows.front().size());
  for (int e = 0; e < mesh.nOfElements; ++e) {
    for (std::size_t i = 0; i < rows[e].size(); ++i) mesh.T(e, i) = rows[e][i];
  }
  mesh.NBC = detail::neumannFaces(id, NX, NY, k);
  mesh.nOfNeumannFaces = static_cast<int>(mesh.NBC.rows());
  mesh.DBC = Eigen::MatrixXd::Zero(1, 2);
  mesh.nOfDirchletNodes = 1;
  return mesh;
}

inline Mesh gridMesh(const ElementKind& element, const Grid& grid = Grid()) {
  return gridMesh(element.elementType, element.elementDegree, grid);
}

/// Sets the Dirichlet table: one row (node, value) per entry.
inline void setDirichlet(Mesh& mesh, const std::vector<std::pair<int, double>>& rows) {
  mesh.DBC.resize(static_cast<Eigen::Index>(rows.size()), 2);
  for (std::size_t j = 0; j < rows.size(); ++j) mesh.DBC.row(j) << rows[j].first, rows[j].second;
  mesh.nOfDirchletNodes = static_cast<int>(rows.size());
}

/// The four stages in the driver's order, each result assigned over the system.
inline SystemSolve solveSystem(const Rules& rules, const Mesh& mesh) {
  problem2D example;
  SystemSolve poissonSystem;
  poissonSystem = poissonSystem.globalSystem(rules.gaussElem, rules.shapeFuncElem, mesh, example);
  poissonSystem = poissonSystem.applyNeumann(poissonSystem, rules.gaussFace, rules.shapeFuncFace,
                                             mesh, example);
  poissonSystem = poissonSystem.applyDirchlet(poissonSystem, mesh);
  poissonSystem = poissonSystem.linearSystemSolve(poissonSystem, mesh);
  return poissonSystem;
}

}  // namespace testmeshes
