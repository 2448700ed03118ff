// Fuzz target of the fast number formatter: the text of a matrix and of a single
// value must be byte for byte what Eigen's stream output and the stream itself write
// in fixed notation. An input gives the number of decimals (0 and 13 as the result
// files use, and others up to beyond what the fast path handles), the shape (up to
// 6 x 4, empty ones included) and one coefficient per 9 bytes: a selector and 8
// bytes read as a raw bit pattern, as a decimal fraction, as a binary fraction
// (ties of the rounding) or as a whole number.

#include <Eigen/Dense>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>

#include "output/matrixtext.h"

namespace {

const int decimalChoices[] = {13, 0, 13, 0, 1, 2, 5, 8, 9, 16, 17, 18, 20, 30};

// Reads the input from the front; past its end every byte is 0.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }
  std::uint64_t next64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | next();
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

double coefficient(Bytes& bytes) {
  const std::uint8_t selector = bytes.next();
  const std::uint64_t bits = bytes.next64();
  const int scale = selector >> 2;  // 0 .. 63
  switch (selector & 3) {
    case 0: {
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 1:  // up to 15 digits, then up to 63 decimal places
      return static_cast<double>(static_cast<std::int64_t>(bits % 2000000000000000) -
                                 1000000000000000) /
             std::pow(10.0, scale);
    case 2:  // exactly representable: halves, quarters, ... of whole numbers
      return std::ldexp(static_cast<double>(static_cast<std::int32_t>(bits)), -scale);
    default:
      return static_cast<double>(bits % 100000);
  }
}

[[noreturn]] void mismatch(const std::string& what, const std::string& expected,
                           const std::string& written, int decimals) {
  std::fprintf(stderr,
               "%s with %d decimals differs from the stream's text\nstream: [%s]\nfast:   [%s]\n",
               what.c_str(), decimals, expected.c_str(), written.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const int decimals = decimalChoices[bytes.next() % std::size(decimalChoices)];
  const int rows = bytes.next() % 7;
  const int cols = bytes.next() % 5;
  Eigen::MatrixXd matrix(rows, cols);
  for (int j = 0; j < cols; ++j) {
    for (int i = 0; i < rows; ++i) matrix(i, j) = coefficient(bytes);
  }

  std::ostringstream stream;
  stream << std::fixed << std::setprecision(decimals) << matrix;
  const std::string written = matrixText(matrix, decimals);
  if (written != stream.str()) mismatch("matrix", stream.str(), written, decimals);

  for (Eigen::Index k = 0; k < matrix.size(); ++k) {
    std::ostringstream value;
    value << std::fixed << std::setprecision(decimals) << matrix(k);
    const std::string text = fixedText(matrix(k), decimals);
    if (text != value.str()) mismatch("value", value.str(), text, decimals);
  }
  return 0;
}
