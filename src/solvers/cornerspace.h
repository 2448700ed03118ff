#pragma once

#include <vector>

#include "solvers/rowpieces.h"

/// The space of the linear functions on the corner nodes, inside the space of a quadratic
/// system's rows: the interpolation P that takes corner values to the rows. A corner node's
/// row takes its own corner value; a node inside an edge takes half of each end's value,
/// which is the linear function at the edge's midpoint (where the edge nodes of 6-node
/// triangles and 8-node quadrilaterals sit in the reference element). Corners without a
/// row (prescribed values) are not in the space. The solver amg corrects on this space
/// and hands BoomerAMG the corner problem P^T K P, far smaller and sparser than K.
///
/// One rank holds the rows of P of its own rows, in increasing row order, and owns the
/// corners firstCorner .. lastCorner - 1. It also holds the part of P^T K P that its
/// elements give (rows of corners it does not own too: their owners add the parts up).
/// Linear elements have no corner space (no corners on any rank): BoomerAMG takes their
/// system as it is.
struct CornerSpace {
  long long firstCorner = 0;
  long long lastCorner = 0;
  std::vector<int> rowSizes;       ///< per own row: its entries in P, 0 to 2
  std::vector<long long> columns;  ///< the corners of the entries, row after row
  std::vector<double> weights;     ///< and their weights
  RowPieces product;               ///< P^T K P, in global corner numbers
};
