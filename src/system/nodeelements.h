#pragma once

#include <Eigen/Dense>
#include <vector>

#include "mesh/mesh.h"

/// A node number of T, NBC, DBC or RBC: a whole-valued double, truncated toward zero.
inline int nodeNumber(const Eigen::MatrixXd& table, Eigen::Index row, Eigen::Index col) {
  return static_cast<int>(table(row, col));
}

/// For every node the elements that contain it: those of node a are
/// elements[start[a]] .. elements[start[a + 1] - 1], in increasing order.
struct NodeElements {
  std::vector<int> start;
  std::vector<int> elements;
};

/// The elements of every node, of elements whose first nOfElementNodes columns of T are
/// their nodes; in time linear in the mesh.
NodeElements elementsOfNodes(const Mesh& mesh, int nOfElementNodes);
