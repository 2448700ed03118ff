// The matrix text writer must give byte for byte what Eigen's stream output of a dense
// matrix gives on a stream set to fixed notation with the same number of decimals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output/matrixtext.h"

namespace {

using Eigen::MatrixXd;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const double largest = std::numeric_limits<double>::max();
const double smallestSubnormal = std::numeric_limits<double>::denorm_min();

// The reference: Eigen's operator<< on a stream set as the result writers set theirs.
std::string streamText(const MatrixXd& matrix, int precision) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(precision) << matrix;
  return out.str();
}

MatrixXd column(const std::vector<double>& values) {
  MatrixXd matrix(values.size(), 1);
  for (std::size_t i = 0; i < values.size(); ++i) matrix(i) = values[i];
  return matrix;
}

MatrixXd filled(Eigen::Index rows, Eigen::Index cols, const std::vector<double>& values) {
  MatrixXd matrix(rows, cols);
  for (Eigen::Index i = 0; i < matrix.size(); ++i) matrix(i) = values[i];
  return matrix;
}

struct MatrixCase {
  const char* label;
  MatrixXd matrix;
  int precision;
};

// clang-format off
const MatrixCase tricky[] = {
  {"empty, no rows",                       MatrixXd(0, 3),                                13},
  {"empty, no columns",                    MatrixXd(4, 0),                                13},
  {"one zero",                             column({0.0}),                                 13},
  {"negative zero alone",                  column({-0.0}),                                13},
  {"negative zero widens its block",       filled(2, 2, {0.0, -0.0, 1.0, 0.5}),           13},
  {"tiny negatives round to -0",           column({-1e-17, 3.0, -4.9e-14}),               13},
  {"just above the rounding to -0",        column({-5.1e-14, 2.0}),                       13},
  {"exact tie 2^-14 rounds to even",       column({0.00006103515625, -0.00006103515625}), 13},
  {"exact ties at 0 decimals",             column({0.5, 1.5, 2.5, 3.5, -0.5, -2.5}),     0},
  {"ties 1/8 and 3/8 at 2 decimals",       column({0.125, 0.375, -0.625}),                2},
  {"rounding up to the next power of ten", column({9.99999999999996, 0.5}),              13},
  {"just below rounding up",               column({9.99999999999994, 0.5}),              13},
  {"999.5 at 0 decimals",                  column({999.5, 998.5, 1.0}),                   0},
  {"values of 10 and more",                filled(2, 3, {10.0, 123.25, -1.0, 0.1, 99999.0, 7.0}), 13},
  {"negatives",                            filled(3, 2, {-1.0, -0.25, -10.5, 3.0, 0.0, -0.0}),    13},
  {"node numbers",                         filled(2, 7, {6, 0, 8, 2, 6, 10, 5, 1, 99, 7, 12, 3, 4, 11}), 0},
  {"one row of cell types",                MatrixXd::Constant(1, 9, 22.0),                0},
  {"huge values",                          column({1e300, -1e22, 1e18, 123456789012345678.0}), 13},
  {"the largest double",                   column({largest, -largest}),                   0},
  {"subnormal and tiny values",            column({smallestSubnormal, 1e-300, -1e-310}), 13},
  {"thirteen decimals of thirds",          column({1.0 / 3.0, 2.0 / 3.0, -1.0 / 3.0}),    13},
  {"integers at 13 decimals",              column({1.0, 4225.0, -7.0}),                   13},
  {"beyond the integer path: 18 decimals", column({0.1, -2.5, 1.0 / 3.0}),                18},
  {"infinities and NaN",                   column({inf, -inf, nan, -nan, 1.0}),           13},
  {"NaN and a long value",                 column({nan, 123.0}),                          13},
};
// clang-format on

TEST(MatrixText, MatchesEigenStreamOutputOnTrickyValues) {
  for (const MatrixCase& c : tricky) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(matrixText(c.matrix, c.precision), streamText(c.matrix, c.precision));
  }
}

// Values spread over many magnitudes, both signs, exact binary fractions and whole
// numbers, so that the integer digit path meets carries, ties and long integer parts.
MatrixXd spreadValues(Eigen::Index rows) {
  MatrixXd matrix(rows, 3);
  std::uint64_t state = 88172645463325252ull;
  for (Eigen::Index i = 0; i < matrix.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    const int exponent = static_cast<int>(state % 41) - 20;
    double value = (unit - 0.5) * std::pow(10.0, exponent);
    if (i % 5 == 1) value = std::ldexp(std::round(value * 1e3), -static_cast<int>(state % 30));
    if (i % 7 == 2) value = std::round(value);
    matrix(i) = value;
  }
  return matrix;
}

TEST(MatrixText, MatchesEigenStreamOutputOnValuesOfEveryMagnitude) {
  const MatrixXd values = spreadValues(4000);
  for (const int precision : {0, 1, 6, 13, 17}) {
    SCOPED_TRACE("precision " + std::to_string(precision));
    for (Eigen::Index row = 0; row < values.rows(); ++row) {
      // One row at a time, so that each value sets the width of its own block.
      const MatrixXd one = values.row(row);
      ASSERT_EQ(matrixText(one, precision), streamText(one, precision)) << "row " << row;
    }
    EXPECT_EQ(matrixText(values, precision), streamText(values, precision));
  }
}

// Large blocks reach the sink in several pieces; together they are the whole text.
TEST(MatrixText, PiecesOfALargeBlockJoinToTheWholeText) {
  struct CountingSink : StringSink {
    int pieces = 0;
    void write(std::string_view piece) override {
      ++pieces;
      StringSink::write(piece);
    }
  };
  const MatrixXd values = spreadValues(30000).array().abs();
  CountingSink sink;
  writeMatrixText(sink, values, 13);
  EXPECT_GT(sink.pieces, 1);
  EXPECT_EQ(sink.text, streamText(values, 13));
}

// Large matrices, cut among threads into bands to measure and blocks to format. The
// coefficients grow down the rows, so that a band or a block alone would have a width
// other than the whole matrix's; one value far from the others sets that width.
MatrixXd growingDownTheRows(Eigen::Index rows, Eigen::Index cols, double step) {
  MatrixXd matrix(rows, cols);
  for (Eigen::Index i = 0; i < rows; ++i) {
    for (Eigen::Index j = 0; j < cols; ++j) matrix(i, j) = step * static_cast<double>(i * cols + j);
  }
  return matrix;
}

MatrixXd withValueAt(MatrixXd matrix, Eigen::Index row, Eigen::Index col, double value) {
  matrix(row, col) = value;
  return matrix;
}

// Enough coefficients for 4 threads and, at 13 decimals, for some ten blocks of text, so
// that the blocks outnumber the buffers of 2 threads and the buffers are reused.
const Eigen::Index large = 4 * coefficientsPerTextThread + 12345;

// clang-format off
const MatrixCase split[] = {
  {"growing values, the longest negative in the last row",
   withValueAt(growingDownTheRows(large, 1, 1e-3), large - 1, 0, -123456.5),                 13},
  {"growing values, the longest in the first row",
   withValueAt(growingDownTheRows(large, 1, 1e-4), 0, 0, 9876543.25),                        13},
  {"values below 1 and one -0.0 in the middle row",
   withValueAt(growingDownTheRows(large / 3, 3, 1.0 / large), large / 6, 1, -0.0),           13},
  {"a tiny negative in the middle row rounds to -0",
   withValueAt(growingDownTheRows(large / 3, 3, 1.0 / large), large / 6, 2, -1e-17),         13},
  {"an infinity in the middle row",
   withValueAt(growingDownTheRows(large, 1, 1e-3), large / 2, 0, -HUGE_VAL),                 13},
  {"both signs at every magnitude",           spreadValues(large / 3),                        13},
  {"both signs at every magnitude, 0 decimals", spreadValues(large / 3),                      0},
  {"growing node numbers in seven columns",   growingDownTheRows(large / 7, 7, 1.0),          0},
  {"one long row",                            growingDownTheRows(1, large, 1.0),              0},
};
// clang-format on

// The matrix text built plainly from the text of each value, padded to the longest:
// a reference for matrices too large for the stream to write in good time.
std::string paddedText(const MatrixXd& matrix, int precision) {
  std::vector<std::string> values(static_cast<std::size_t>(matrix.size()));
  std::size_t width = 0;
  for (Eigen::Index k = 0; k < matrix.size(); ++k) {
    values[k] = fixedText(matrix(k), precision);
    width = std::max(width, values[k].size());
  }
  std::string text;
  if (matrix.size() == 0) return text;
  for (Eigen::Index i = 0; i < matrix.rows(); ++i) {
    if (i > 0) text += '\n';
    for (Eigen::Index j = 0; j < matrix.cols(); ++j) {
      if (j > 0) text += ' ';
      const std::string& value = values[j * matrix.rows() + i];
      text.append(width - value.size(), ' ').append(value);
    }
  }
  return text;
}

// Records what it is given and on which thread.
struct RecordingSink : StringSink {
  std::vector<std::thread::id> callers;
  void write(std::string_view piece) override {
    callers.push_back(std::this_thread::get_id());
    StringSink::write(piece);
  }
};

TEST(MatrixText, MatricesSplitAmongThreadsGiveTheTextOfOneThread) {
  for (const MatrixCase& c : split) {
    SCOPED_TRACE(c.label);
    StringSink one;
    writeMatrixText(one, c.matrix, c.precision, 1);
    ASSERT_EQ(one.text, paddedText(c.matrix, c.precision));
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      RecordingSink sink;
      writeMatrixText(sink, c.matrix, c.precision, threads);
      EXPECT_EQ(sink.text, one.text);
      // The sink is called from the caller's thread only.
      for (const std::thread::id caller : sink.callers) {
        EXPECT_EQ(caller, std::this_thread::get_id());
      }
    }
  }
}

// A sink that fails stops the threads: the error reaches the caller, after the blocks
// before the failing one were written in order.
TEST(MatrixText, FailingSinkStopsTheThreadsAndPassesTheErrorOn) {
  struct FailingSink : StringSink {
    int pieces = 0;
    void write(std::string_view piece) override {
      if (++pieces == 3) throw std::runtime_error("disk full");
      StringSink::write(piece);
    }
  };
  const MatrixXd values = growingDownTheRows(large, 1, 1e-3);
  const std::string whole = matrixText(values, 13);
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    FailingSink sink;
    EXPECT_THROW(writeMatrixText(sink, values, 13, threads), std::runtime_error);
    EXPECT_EQ(sink.pieces, 3);
    EXPECT_FALSE(sink.text.empty());
    EXPECT_EQ(sink.text, whole.substr(0, sink.text.size()));
  }
}

TEST(MatrixText, BlocksOfViewsAndVectorsMatchTheirMatrices) {
  const MatrixXd values = spreadValues(50);
  const Eigen::VectorXd vector = values.col(1);
  EXPECT_EQ(matrixText(values.block(3, 1, 20, 2), 13), streamText(values.block(3, 1, 20, 2), 13));
  EXPECT_EQ(matrixText(vector, 13), streamText(vector, 13));
}

TEST(MatrixText, PaddedReferenceIsTheStreamText) {
  for (const MatrixCase& c : tricky) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(paddedText(c.matrix, c.precision), streamText(c.matrix, c.precision));
  }
}

TEST(MatrixText, FixedTextOfOneValueIsItsStreamText) {
  for (const double value : {0.5, 1.0, -0.0, 1.0 / 3.0, 1e20, -7.25}) {
    SCOPED_TRACE(value);
    std::ostringstream out;
    out << std::fixed << std::setprecision(13) << value;
    EXPECT_EQ(fixedText(value, 13), out.str());
  }
}

}  // namespace
