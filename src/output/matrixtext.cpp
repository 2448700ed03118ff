#include "output/matrixtext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/runparts.h"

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

using Eigen::Index;
using MatrixRef = Eigen::Ref<const Eigen::MatrixXd>;

// Rows are formatted and handed to the sink in blocks of at most this many bytes (or of
// one row, when a row is longer).
constexpr std::size_t blockSize = 1 << 20;

// The most threads a matrix is formatted on, whatever the machine.
constexpr int maxTextThreads = 8;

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

// The length of the longest coefficient text in rows [first, last). Within each sign
// the length grows with the magnitude, so the largest and the smallest finite value, a
// negative zero and the non-finite values are the only candidates.
std::size_t commonWidth(const MatrixRef& matrix, Index first, Index last, int precision,
                        std::vector<char>& scratch) {
  double largest = -HUGE_VAL;
  double smallest = HUGE_VAL;
  bool negativeZero = false;
  std::size_t width = 0;
  for (Index j = 0; j < matrix.cols(); ++j) {
    for (Index i = first; i < last; ++i) {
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

// The width of the whole matrix: the longest of the widths of `parts` bands of rows,
// measured side by side.
std::size_t commonWidth(const MatrixRef& matrix, int precision, int parts) {
  std::vector<std::vector<char>> scratch(static_cast<std::size_t>(parts),
                                         std::vector<char>(maxFixedLength(precision)));
  std::vector<std::size_t> widths(static_cast<std::size_t>(parts), 0);
  runParts(parts, [&](int part) {
    const Index first = matrix.rows() * part / parts;
    const Index last = matrix.rows() * (part + 1) / parts;
    widths[part] = commonWidth(matrix, first, last, precision, scratch[part]);
  });
  return *std::max_element(widths.begin(), widths.end());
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

// The text of a nonempty matrix cut into blocks of whole rows. Block k holds rows
// [k * rowsPerBlock, (k + 1) * rowsPerBlock) and begins with the "\n" that separates its
// first row from the row before, unless it is the first block: the blocks written one
// after the other are the text of the matrix.
struct RowBlocks {
  RowBlocks(const MatrixRef& matrix, int precision, std::size_t width)
      : matrix(matrix),
        precision(precision),
        width(width),
        rowsPerBlock(std::clamp<Index>(
            static_cast<Index>(blockSize / (static_cast<std::size_t>(matrix.cols()) * (width + 1))),
            1, matrix.rows())),
        count((matrix.rows() + rowsPerBlock - 1) / rowsPerBlock),
        // Each row takes at most a field, a space or "\n" per coefficient.
        capacity(static_cast<std::size_t>(rowsPerBlock * matrix.cols()) * (width + 1)) {}

  // Writes block `block` into `out`, which has room for `capacity` bytes, and returns
  // the end of its text.
  char* write(char* out, Index block) const {
    char* const end = out + capacity;
    const Index first = block * rowsPerBlock;
    const Index last = std::min(first + rowsPerBlock, matrix.rows());
    for (Index i = first; i < last; ++i) {
      if (i > 0) *out++ = '\n';
      for (Index j = 0; j < matrix.cols(); ++j) {
        if (j > 0) *out++ = ' ';
        out = writeAligned(out, end, matrix(i, j), precision, width);
      }
    }
    return out;
  }

  const MatrixRef& matrix;
  const int precision;
  const std::size_t width;     // of every coefficient
  const Index rowsPerBlock;    // in every block but perhaps the last
  const Index count;           // of blocks
  const std::size_t capacity;  // bytes of the longest block
};

// Blocks formatted on worker threads and handed to the sink, in order, by the thread that
// calls `writeTo`. A worker takes the next block not yet taken and formats it into slot
// block % slots once the block that slot held before has been written; so the workers
// run at most `slots` blocks ahead of the sink, and the memory taken is that of `slots`
// blocks, however large the matrix. The destructor stops the workers and waits for
// them, also when the sink throws.
class BlockPipeline {
 public:
  BlockPipeline(const RowBlocks& blocks, int workers)
      : blocks_(blocks),
        slots_(2 * Index{workers}),  // one being formatted and one waiting, per worker
        buffers_(static_cast<std::size_t>(slots_), std::vector<char>(blocks.capacity)),
        lengths_(static_cast<std::size_t>(slots_), 0),
        filledWith_(static_cast<std::size_t>(slots_), -1) {
    threads_.reserve(static_cast<std::size_t>(workers));
    for (int worker = 0; worker < workers; ++worker) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // the system refuses more threads: those started do all the blocks
      }
    }
  }

  ~BlockPipeline() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    slotFreed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // Some worker runs: `writeTo` will see every block.
  bool started() const { return !threads_.empty(); }

  void writeTo(TextSink& sink) {
    for (Index block = 0; block < blocks_.count; ++block) {
      const std::size_t slot = slotOf(block);
      std::size_t length = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        blockReady_.wait(lock, [&] { return filledWith_[slot] == block; });
        length = lengths_[slot];
      }
      sink.write(std::string_view(buffers_[slot].data(), length));
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        written_ = block + 1;
      }
      slotFreed_.notify_all();
    }
  }

 private:
  std::size_t slotOf(Index block) const { return static_cast<std::size_t>(block % slots_); }

  void work() {
    for (;;) {
      Index block = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_ || next_ == blocks_.count) return;
        block = next_++;
        // The slot is free once the block `slots_` before this one has been written.
        slotFreed_.wait(lock, [&] { return stopped_ || block - written_ < slots_; });
        if (stopped_) return;
      }
      const std::size_t slot = slotOf(block);
      char* const begin = buffers_[slot].data();
      const std::size_t length = static_cast<std::size_t>(blocks_.write(begin, block) - begin);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        lengths_[slot] = length;
        filledWith_[slot] = block;
      }
      blockReady_.notify_one();  // only the writing thread waits for blocks
    }
  }

  const RowBlocks& blocks_;
  const Index slots_;
  std::vector<std::vector<char>> buffers_;  // per slot: the text of a block
  std::vector<std::size_t> lengths_;        // per slot: the length of that text
  std::vector<Index> filledWith_;           // per slot: the block formatted into it, or -1
  std::mutex mutex_;                        // guards everything below and the two above
  std::condition_variable blockReady_;
  std::condition_variable slotFreed_;
  Index next_ = 0;     // the first block no worker has taken
  Index written_ = 0;  // the blocks handed to the sink
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

// The threads for `matrix`: at most `threads`, one per `coefficientsPerTextThread`
// coefficients and one per row, at least one.
int threadsFor(const MatrixRef& matrix, int threads) {
  const Index byCoefficients = matrix.size() / coefficientsPerTextThread;
  return static_cast<int>(
      std::max<Index>(1, std::min<Index>({Index{threads}, byCoefficients, matrix.rows()})));
}

}  // namespace

int defaultTextThreads() {
  static const int threads =
      std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, maxTextThreads);
  return threads;
}

std::size_t matrixTextWidth(const MatrixRef& matrix, int precision, int threads) {
  if (matrix.size() == 0) return 0;
  return commonWidth(matrix, precision, threadsFor(matrix, threads));
}

void writeMatrixText(TextSink& sink, const MatrixRef& matrix, int precision, int threads) {
  writeMatrixTextOfWidth(sink, matrix, precision, matrixTextWidth(matrix, precision, threads),
                         threads);
}

void writeMatrixTextOfWidth(TextSink& sink, const MatrixRef& matrix, int precision,
                            std::size_t width, int threads) {
  if (matrix.size() == 0) return;
  const RowBlocks blocks(matrix, precision, width);
  const int workers = static_cast<int>(std::min<Index>(threadsFor(matrix, threads), blocks.count));
  if (workers > 1) {
    BlockPipeline pipeline(blocks, workers);
    if (pipeline.started()) {
      pipeline.writeTo(sink);
      return;
    }
  }
  std::vector<char> buffer(blocks.capacity);
  for (Index block = 0; block < blocks.count; ++block) {
    char* const begin = buffer.data();
    sink.write(
        std::string_view(begin, static_cast<std::size_t>(blocks.write(begin, block) - begin)));
  }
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
