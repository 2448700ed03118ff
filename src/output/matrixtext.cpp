#include "output/matrixtext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// A stream writes a double in fixed notation as printf("%.*f") does: the exact binary
// value rounded to the given decimals, exact ties to even, a minus sign whenever the
// sign bit is set (so -0.0 and tiny negatives give "-0.000..."). std::to_chars with
// chars_format::fixed produces the same text; most result values are moderate, and
// for those the digits are found faster with exact integer arithmetic.

namespace {

__extension__ typedef unsigned __int128 Uint128;

// The integer path handles up to this many decimals: a 53-bit mantissa times 5^17
// stays below 2^128.
constexpr int maxIntegerPathPrecision = 17;

constexpr std::array<std::uint64_t, maxIntegerPathPrecision + 1> powersOf(std::uint64_t base) {
  std::array<std::uint64_t, maxIntegerPathPrecision + 1> powers{};
  powers[0] = 1;
  for (int i = 1; i <= maxIntegerPathPrecision; ++i) powers[i] = powers[i - 1] * base;
  return powers;
}

constexpr auto powersOfFive = powersOf(5);
constexpr auto powersOfTen = powersOf(10);

// Rows are handed to the sink in pieces of about this many bytes.
constexpr std::size_t chunkSize = 1 << 16;

// The longest fixed text of a double: sign, 309 integer digits, point and decimals.
std::size_t maxFixedLength(int precision) { return 312 + static_cast<std::size_t>(precision); }

// value / 2^shift rounded to the nearest integer, exact ties to even.
std::uint64_t roundedQuotient(Uint128 value, int shift) {
  if (shift >= 127) return 0;  // value < 2^93: below one half
  const Uint128 quotient = value >> shift;
  const Uint128 remainder = value - (quotient << shift);
  const Uint128 half = Uint128{1} << (shift - 1);
  const bool up = remainder > half || (remainder == half && (quotient & 1) != 0);
  return static_cast<std::uint64_t>(quotient) + (up ? 1 : 0);
}

// "00" to "99": two decimal digits per table entry.
constexpr std::array<char, 200> digitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the last `count` decimal digits of `value`, with leading zeros.
void writePaddedDigits(char* out, std::uint32_t value, int count) {
  for (; count >= 2; count -= 2) {
    std::memcpy(out + count - 2, &digitPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (count == 1) out[0] = static_cast<char>('0' + value % 10);
}

// Writes `scaled` / 10^precision with exactly `precision` decimals. The decimals are
// written as two independent runs of at most eight digits.
char* writeScaledDigits(char* out, std::uint64_t scaled, int precision) {
  if (precision == 0) return std::to_chars(out, out + 20, scaled).ptr;
  const std::uint64_t decimals = scaled % powersOfTen[precision];
  out = std::to_chars(out, out + 20, scaled / powersOfTen[precision]).ptr;
  *out++ = '.';
  const int lowCount = std::min(precision, 8);
  const int highCount = precision - lowCount;
  writePaddedDigits(out + highCount, static_cast<std::uint32_t>(decimals % powersOfTen[lowCount]),
                    lowCount);
  writePaddedDigits(out, static_cast<std::uint32_t>(decimals / powersOfTen[lowCount]), highCount);
  return out + precision;
}

// Writes the finite, non-negative `magnitude` rounded to `precision` decimals, or
// returns nullptr when it is too large (or the precision too high) for 64-bit digits.
char* writeMagnitudeExactly(char* out, double magnitude, int precision) {
  if (precision > maxIntegerPathPrecision) return nullptr;
  if (!(magnitude < 1e18 / static_cast<double>(powersOfTen[precision]))) return nullptr;
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biasedExponent = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t mantissa = biasedExponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
  const int exponent = std::max(biasedExponent, 1) - 1075;
  // magnitude * 10^precision = mantissa * 5^precision * 2^(exponent + precision), exactly.
  const Uint128 product = Uint128{mantissa} * powersOfFive[precision];
  const int shift = exponent + precision;
  const std::uint64_t scaled =
      shift >= 0 ? static_cast<std::uint64_t>(product << shift) : roundedQuotient(product, -shift);
  return writeScaledDigits(out, scaled, precision);
}

// Writes `value` in fixed notation into [out, end) and returns the end of the text.
char* writeFixed(char* out, char* end, double value, int precision) {
  if (std::isfinite(value)) {
    char* digits = out;
    if (std::signbit(value)) *digits++ = '-';
    if (char* last = writeMagnitudeExactly(digits, std::fabs(value), precision)) return last;
  }
  return std::to_chars(out, end, value, std::chars_format::fixed, precision).ptr;
}

std::size_t fixedLength(double value, int precision, std::vector<char>& scratch) {
  char* begin = scratch.data();
  return static_cast<std::size_t>(writeFixed(begin, begin + scratch.size(), value, precision) -
                                  begin);
}

// The length of the longest coefficient text. Within each sign the length grows with
// the magnitude, so the largest and the smallest finite value, a negative zero and
// the non-finite values are the only candidates.
std::size_t commonWidth(const Eigen::Ref<const Eigen::MatrixXd>& matrix, int precision,
                        std::vector<char>& scratch) {
  double largest = -HUGE_VAL;
  double smallest = HUGE_VAL;
  bool negativeZero = false;
  std::size_t width = 0;
  for (Eigen::Index j = 0; j < matrix.cols(); ++j) {
    for (Eigen::Index i = 0; i < matrix.rows(); ++i) {
      const double value = matrix(i, j);
      if (!std::isfinite(value)) {
        width = std::max(width, fixedLength(value, precision, scratch));
        continue;
      }
      largest = std::max(largest, value);
      smallest = std::min(smallest, value);
      negativeZero = negativeZero || (value == 0.0 && std::signbit(value));
    }
  }
  if (largest != -HUGE_VAL) {
    width = std::max(width, fixedLength(largest, precision, scratch));
    width = std::max(width, fixedLength(smallest, precision, scratch));
  }
  if (negativeZero) width = std::max(width, fixedLength(-0.0, precision, scratch));
  return width;
}

// Writes `value` right-aligned in a field of `width` characters.
char* writeAligned(char* out, char* end, double value, int precision, std::size_t width) {
  char* const last = writeFixed(out, end, value, precision);
  const std::size_t padding = width - static_cast<std::size_t>(last - out);
  if (padding == 0) return last;
  std::memmove(out + padding, out, static_cast<std::size_t>(last - out));
  std::memset(out, ' ', padding);
  return out + width;
}

}  // namespace

void writeMatrixText(TextSink& sink, const Eigen::Ref<const Eigen::MatrixXd>& matrix,
                     int precision) {
  if (matrix.size() == 0) return;
  std::vector<char> scratch(maxFixedLength(precision));
  const std::size_t width = commonWidth(matrix, precision, scratch);
  // Each row is written straight into the chunk, which has room for one more row.
  const std::size_t rowLength = static_cast<std::size_t>(matrix.cols()) * (width + 1);
  std::vector<char> chunk(chunkSize + rowLength);
  char* const begin = chunk.data();
  char* out = begin;
  for (Eigen::Index i = 0; i < matrix.rows(); ++i) {
    if (i > 0) *out++ = '\n';
    for (Eigen::Index j = 0; j < matrix.cols(); ++j) {
      if (j > 0) *out++ = ' ';
      out = writeAligned(out, begin + chunk.size(), matrix(i, j), precision, width);
    }
    if (static_cast<std::size_t>(out - begin) >= chunkSize) {
      sink.write(std::string_view(begin, static_cast<std::size_t>(out - begin)));
      out = begin;
    }
  }
  sink.write(std::string_view(begin, static_cast<std::size_t>(out - begin)));
}

std::string matrixText(const Eigen::Ref<const Eigen::MatrixXd>& matrix, int precision) {
  StringSink sink;
  writeMatrixText(sink, matrix, precision);
  return sink.text;
}

std::string fixedText(double value, int precision) {
  std::vector<char> number(maxFixedLength(precision));
  const std::size_t length = fixedLength(value, precision, number);
  return std::string(number.data(), length);
}
