#pragma once

#include <Eigen/Dense>
#include <string>
#include <string_view>

/// Receives text in pieces, in the order it is written.
class TextSink {
 public:
  virtual ~TextSink() = default;
  /// Appends `text` to what was written before.
  virtual void write(std::string_view text) = 0;
};

/// A sink that keeps everything written to it in one string.
class StringSink : public TextSink {
 public:
  std::string text;  ///< all text written so far
  /// Appends `text` to `text`.
  void write(std::string_view piece) override { text.append(piece); }
};

/// The threads `writeMatrixText` formats on unless told otherwise: one per core of the
/// machine, at most 8.
int defaultTextThreads();

/// A matrix gets at most one formatting thread per this many coefficients, so that a
/// small one is written on the calling thread alone.
constexpr Eigen::Index coefficientsPerTextThread = Eigen::Index{1} << 16;

/// Writes `matrix` to `sink` byte for byte as the default stream output of a dense Eigen
/// matrix does on a stream set to fixed notation with `precision` (>= 0) decimals: one
/// width for the whole matrix (that of its longest coefficient), every coefficient
/// right-aligned in it, single spaces between columns, "\n" between rows and nothing
/// after the last row. A matrix without coefficients writes nothing.
///
/// With `threads` > 1 a large matrix is measured and formatted on up to that many threads
/// of its own, in blocks of rows, while the calling thread hands the finished blocks to
/// the sink in order. The text is the same for every number of threads, and the sink is
/// only ever called from the calling thread.
void writeMatrixText(TextSink& sink, const Eigen::Ref<const Eigen::MatrixXd>& matrix, int precision,
                     int threads = defaultTextThreads());

/// The field width `writeMatrixText` gives the coefficients of `matrix`: the length of
/// the longest one's text (0 for a matrix without coefficients), measured on up to
/// `threads` threads.
std::size_t matrixTextWidth(const Eigen::Ref<const Eigen::MatrixXd>& matrix, int precision,
                            int threads = defaultTextThreads());

/// `writeMatrixText` with the field width given, at least that of `matrix`: a matrix too
/// large to hold at once is written in bands of rows that share the width of the whole,
/// with "\n" written between the bands.
void writeMatrixTextOfWidth(TextSink& sink, const Eigen::Ref<const Eigen::MatrixXd>& matrix,
                            int precision, std::size_t width, int threads = defaultTextThreads());

/// The text `writeMatrixText` writes for `matrix`, as a string.
std::string matrixText(const Eigen::Ref<const Eigen::MatrixXd>& matrix, int precision);

/// `value` in fixed notation with `precision` (>= 0) decimals, as a stream writes it.
std::string fixedText(double value, int precision);
