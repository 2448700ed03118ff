// The text of the largest tables of a level-9 run (quadratic triangles): the gradients
// at the 3 670 016 Gauss points, two columns at 13 decimals, and the element block,
// 524 288 rows of six node numbers. Each is written on 1 thread and on 2, 4 and 8 (the
// counts up to the machine's cores), to a sink that only counts the bytes, so that the
// time is that of measuring and formatting alone, and to a result file in a temporary
// directory, as the writers do.
//
//   build/bin/bench_matrixtext --benchmark_repetitions=5 --benchmark_report_aggregates_only
//   build/bin/bench_matrixtext --benchmark_filter='gradients/file'

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "output/matrixtext.h"
#include "output/resultfile.h"

namespace {

namespace fs = std::filesystem;
using Eigen::Index;
using Eigen::MatrixXd;

constexpr Index gaussPoints = 3670016;
constexpr Index elements = 524288;
constexpr Index nodes = 1050625;

// Gradients of a field close to u = x: near (1, 0), with the rounding noise a solve
// leaves, of both signs.
MatrixXd gradients() {
  MatrixXd matrix(gaussPoints, 2);
  std::uint64_t state = 88172645463325252ull;
  for (Index i = 0; i < matrix.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double noise = (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 1e-9;
    matrix(i) = (i < gaussPoints ? 1.0 : 0.0) + noise;
  }
  return matrix;
}

// Six node numbers per element, from 1, growing down the rows as a generated mesh's do.
MatrixXd elementBlock() {
  MatrixXd matrix(elements, 6);
  for (Index e = 0; e < elements; ++e) {
    for (Index k = 0; k < 6; ++k) matrix(e, k) = static_cast<double>((2 * e + 3 * k) % nodes + 1);
  }
  return matrix;
}

struct CountingSink : TextSink {
  std::size_t bytes = 0;
  void write(std::string_view text) override { bytes += text.size(); }
};

void writeCounted(benchmark::State& state, const MatrixXd& matrix, int precision) {
  const int threads = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    writeMatrixText(sink, matrix, precision, threads);
    bytes = sink.bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void writeToFile(benchmark::State& state, const MatrixXd& matrix, int precision) {
  const int threads = static_cast<int>(state.range(0));
  const fs::path folder =
      fs::temp_directory_path() / ("bench_matrixtext-" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (auto _ : state) {
    ResultFile file((folder / "table.txt").string());
    writeMatrixText(file, matrix, precision, threads);
    file.commit();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * fs::file_size(folder / "table.txt")));
  fs::remove_all(folder);
}

const MatrixXd& gradientTable() {
  static const MatrixXd table = gradients();
  return table;
}

const MatrixXd& elementTable() {
  static const MatrixXd table = elementBlock();
  return table;
}

// Each table and sink on 1 thread and on 2, 4 and 8, up to the machine's cores.
void registerAll() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const auto withThreads = [cores](benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const int threads : {1, 2, 4, 8}) {
      if (threads == 1 || threads <= cores) benchmark->Arg(threads);
    }
  };
  withThreads(benchmark::RegisterBenchmark("gradients/count", [](benchmark::State& state) {
    writeCounted(state, gradientTable(), 13);
  }));
  withThreads(benchmark::RegisterBenchmark(
      "gradients/file", [](benchmark::State& state) { writeToFile(state, gradientTable(), 13); }));
  withThreads(benchmark::RegisterBenchmark(
      "elements/count", [](benchmark::State& state) { writeCounted(state, elementTable(), 0); }));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
