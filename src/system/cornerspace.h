#pragma once

#include <Eigen/Sparse>
#include <vector>

#include "mesh/mesh.h"
#include "solvers/cornerspace.h"

/// Per node of `mesh`: whether it is a corner of one of its elements. All false for linear
/// elements, whose nodes are all corners and need no corner space.
std::vector<char> quadraticCorners(const Mesh& mesh);

/// The corner space of the rows of `mesh`'s nodes 0 .. nOfOwnedNodes - 1, which have rows
/// rowOf[node] (-1: no row) increasing with the node, with the part of P^T K P that K gives.
/// cornerOf[node] is the corner number of every corner node with a row, owned or not, and
/// -1 for the others; this rank owns corners firstCorner .. lastCorner - 1. K is symmetric
/// (read by columns), over all of `mesh`'s nodes, rowOf and cornerOf given for every one;
/// the rows and columns of nodes without a row are left out of the product, and each
/// corner row that K reaches comes once, with its columns distinct. Time linear in the mesh
/// and in K's entries.
CornerSpace cornerSpace(const Mesh& mesh, const Eigen::SparseMatrix<double>& K,
                        const std::vector<long long>& rowOf, int nOfOwnedNodes,
                        const std::vector<long long>& cornerOf, long long firstCorner,
                        long long lastCorner);

/// The corner space of the whole system K of one process, with its product: `rowOf`
/// numbers the rows 0, 1, ... in node order. Without corners for linear elements.
CornerSpace wholeCornerSpace(const Mesh& mesh, const Eigen::SparseMatrix<double>& K,
                             const std::vector<long long>& rowOf);
