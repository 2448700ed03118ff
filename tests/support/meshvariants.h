#pragma once

// Variants of a mesh for the tests of meshes other than the shipped ones: renumbered
// nodes and elements, holes, small edits, and the mesh written as node and element files.

#include <Eigen/Dense>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "support.h"

namespace meshvariants {

/// A mesh with new node numbers: newNumber[i] is the new number of node i.
struct Renumbered {
  Mesh mesh;
  std::vector<int> newNumber;
};

/// X and T of the mesh with its nodes renumbered at random, its elements shuffled, each
/// element's local numbering started at a random corner, and every other element listed
/// clockwise (corners reversed, the mid-side nodes following their edges).
inline Renumbered renumbered(const Mesh& mesh, int corners, unsigned seed) {
  std::mt19937 random(seed);
  Renumbered r;
  r.newNumber.resize(mesh.nOfNodes);
  std::iota(r.newNumber.begin(), r.newNumber.end(), 0);
  std::shuffle(r.newNumber.begin(), r.newNumber.end(), random);
  std::vector<int> order(mesh.nOfElements);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  r.mesh = mesh;
  for (int i = 0; i < mesh.nOfNodes; ++i) r.mesh.X.row(r.newNumber[i]) = mesh.X.row(i);
  const auto newNode = [&](int e, int k) { return r.newNumber[static_cast<int>(mesh.T(e, k))]; };
  const bool quadratic = mesh.T.cols() > corners;
  for (int e = 0; e < mesh.nOfElements; ++e) {
    const int shift = static_cast<int>(random() % corners);
    const bool clockwise = e % 2 == 1;
    for (int k = 0; k < corners; ++k) {
      // New edge k runs from new corner k to new corner k + 1.
      const int corner = clockwise ? (shift - k + corners) % corners : (shift + k) % corners;
      const int edge = clockwise ? (shift - k - 1 + 2 * corners) % corners : corner;
      r.mesh.T(e, k) = newNode(order[e], corner);
      if (quadratic) r.mesh.T(e, corners + k) = newNode(order[e], corners + edge);
    }
  }
  return r;
}

inline Eigen::RowVector2d cornerCentre(const Mesh& mesh, int e, int corners) {
  Eigen::RowVector2d centre = Eigen::RowVector2d::Zero();
  for (int k = 0; k < corners; ++k) centre += mesh.X.row(static_cast<int>(mesh.T(e, k)));
  return centre / corners;
}

/// The mesh with only the elements `kept`, in that order.
inline void keepElements(Mesh& mesh, const std::vector<int>& kept) {
  const Eigen::MatrixXd T = mesh.T;
  mesh.T.resize(static_cast<int>(kept.size()), T.cols());
  for (std::size_t e = 0; e < kept.size(); ++e) mesh.T.row(e) = T.row(kept[e]);
  mesh.nOfElements = static_cast<int>(kept.size());
}

/// The mesh without the nodes no element uses, the others in their order.
inline void removeUnusedNodes(Mesh& mesh) {
  std::vector<int> newNumber(mesh.nOfNodes, -1);
  for (int e = 0; e < mesh.T.rows(); ++e) {
    for (int k = 0; k < mesh.T.cols(); ++k) newNumber[static_cast<int>(mesh.T(e, k))] = 0;
  }
  const Eigen::MatrixXd X = mesh.X;
  mesh.nOfNodes = 0;
  for (int i = 0; i < X.rows(); ++i) {
    if (newNumber[i] == 0) mesh.X.row(newNumber[i] = mesh.nOfNodes++) = X.row(i);
  }
  mesh.X.conservativeResize(mesh.nOfNodes, 2);
  for (int e = 0; e < mesh.T.rows(); ++e) {
    for (int k = 0; k < mesh.T.cols(); ++k)
      mesh.T(e, k) = newNumber[static_cast<int>(mesh.T(e, k))];
  }
}

/// The mesh without the elements whose corner centre lies in (0.25, 0.75)^2, and
/// without the nodes inside the hole.
inline Mesh withCentralHole(Mesh mesh, int corners) {
  std::vector<int> kept;
  for (int e = 0; e < mesh.nOfElements; ++e) {
    const Eigen::RowVector2d centre = cornerCentre(mesh, e, corners);
    if (centre.minCoeff() < 0.25 || centre.maxCoeff() > 0.75) kept.push_back(e);
  }
  keepElements(mesh, kept);
  removeUnusedNodes(mesh);
  return mesh;
}

/// The mesh cut along y = 0.5 from x = 0.25 to x = 0.75, a hole of no width: the
/// elements above the cut take their own copies of the nodes inside it.
inline Mesh withCut(const Mesh& mesh, int corners) {
  Mesh cut = mesh;
  std::vector<int> copy(mesh.nOfNodes, -1);
  for (int i = 0; i < mesh.nOfNodes; ++i) {
    if (mesh.X(i, 1) != 0.5 || mesh.X(i, 0) <= 0.25 || mesh.X(i, 0) >= 0.75) continue;
    copy[i] = cut.nOfNodes++;
    cut.X.conservativeResize(cut.nOfNodes, 2);
    cut.X.row(copy[i]) = mesh.X.row(i);
  }
  for (int e = 0; e < mesh.nOfElements; ++e) {
    const Eigen::RowVector2d centre = cornerCentre(mesh, e, corners);
    if (centre(1) < 0.5 || centre(0) < 0.25 || centre(0) > 0.75) continue;
    for (int k = 0; k < mesh.T.cols(); ++k) {
      const int node = static_cast<int>(mesh.T(e, k));
      if (copy[node] >= 0) cut.T(e, k) = copy[node];
    }
  }
  return cut;
}

inline void addNode(Mesh& mesh, double x, double y) {
  mesh.X.conservativeResize(mesh.nOfNodes + 1, 2);
  mesh.X.row(mesh.nOfNodes++) << x, y;
}

/// Appends an element with the given 0-based nodes.
inline void addElement(Mesh& mesh, const std::vector<int>& nodes) {
  mesh.T.conservativeResize(mesh.nOfElements + 1, Eigen::NoChange);
  for (std::size_t k = 0; k < nodes.size(); ++k) mesh.T(mesh.nOfElements, k) = nodes[k];
  ++mesh.nOfElements;
}

/// The grids number their nodes row by row from y = 0, x fastest: on a 2 x 2 grid node 0
/// is the origin, node 4 the centre (0.5, 0.5). The bottom left cell of a quadrilateral
/// grid, element 0, is split into four, or its triangle (0 1 4) into four, so that the new
/// nodes on its inner edges hang on the edges of the neighbours.
inline void refineFirstQuadrilateral(Mesh& m) {
  for (const auto& p :
       {Eigen::Vector2d(0.25, 0), {0.5, 0.25}, {0.25, 0.5}, {0, 0.25}, {0.25, 0.25}}) {
    addNode(m, p(0), p(1));
  }
  m.T.row(0) << 0, 9, 13, 12;
  addElement(m, {9, 1, 10, 13});
  addElement(m, {13, 10, 4, 11});
  addElement(m, {12, 13, 11, 3});
}

inline void refineFirstTriangle(Mesh& m) {
  for (const auto& p : {Eigen::Vector2d(0.25, 0), {0.5, 0.25}, {0.25, 0.25}})
    addNode(m, p(0), p(1));
  m.T.row(0) << 0, 9, 11;
  addElement(m, {9, 1, 10});
  addElement(m, {11, 10, 4});
  addElement(m, {9, 10, 11});
}

/// Writes X and T as a node file and an element file (1-based), coordinates in full precision.
inline void writeMeshFiles(const Mesh& mesh, const std::filesystem::path& nodeFile,
                           const std::filesystem::path& elementFile) {
  std::string nodes = std::to_string(mesh.X.rows()) + "\n";
  char line[128];
  for (int i = 0; i < mesh.X.rows(); ++i) {
    std::snprintf(line, sizeof line, "%d %.17g %.17g\n", i + 1, mesh.X(i, 0), mesh.X(i, 1));
    nodes += line;
  }
  std::string elements = std::to_string(mesh.T.rows()) + "\n";
  for (int e = 0; e < mesh.T.rows(); ++e) {
    for (int k = 0; k < mesh.T.cols(); ++k) {
      elements += std::to_string(static_cast<int>(mesh.T(e, k)) + 1);
      elements += k + 1 < mesh.T.cols() ? " " : "\n";
    }
  }
  testsupport::writeFile(nodeFile, nodes);
  testsupport::writeFile(elementFile, elements);
}

}  // namespace meshvariants
