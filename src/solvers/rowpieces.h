#pragma once

#include <vector>

/// Entries of a matrix in pieces of rows, in global row and column numbers: row rows[i]
/// has sizes[i] entries, consecutive in columns and values, each in another column. A row
/// may come several times; its pieces add up (pieces computed on several ranks, or from
/// several elements).
struct RowPieces {
  std::vector<long long> rows;
  std::vector<int> sizes;
  std::vector<long long> columns;
  std::vector<double> values;
};
