// Mesh input and output: loading the node and element files of a large mesh,
// and writing the meshes of a fine level with the generator.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gaussquadrature.h"
#include "mesh.h"
#include "meshgenerator.h"

namespace {

namespace fs = std::filesystem;

// A directory for generated meshes, removed with everything in it at exit.
class BenchDir {
 public:
  BenchDir()
      : path_(fs::temp_directory_path() /
              ("poisson-bench-mesh-" + std::to_string(static_cast<long>(getpid())))) {
    fs::create_directories(path_);
  }
  ~BenchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& benchDir() {
  static const BenchDir dir;
  return dir.path();
}

// Arguments: element type, degree, level.
void BM_LoadMesh(benchmark::State& state) {
  const int elemType = static_cast<int>(state.range(0));
  const int elemDegree = static_cast<int>(state.range(1));
  const int level = static_cast<int>(state.range(2));
  writeMesh(benchDir(), elemType, elemDegree, level);
  const fs::path previous = fs::current_path();
  fs::current_path(benchDir());
  const GaussQuadrature gaussElem(2, elemType, elemDegree);
  Mesh mesh;
  for (auto _ : state) {
    mesh = mesh.loadMeshData(2, elemType, elemDegree, level, gaussElem);
    benchmark::DoNotOptimize(mesh.T.data());
  }
  fs::current_path(previous);
  state.counters["nodes"] = mesh.nOfNodes;
  state.counters["elements"] = mesh.nOfElements;
}
BENCHMARK(BM_LoadMesh)
    ->ArgNames({"type", "degree", "level"})
    ->Args({1, 2, 9})
    ->Args({0, 2, 9})
    ->Args({1, 1, 9})
    ->Args({0, 1, 9})
    ->Unit(benchmark::kMillisecond);

// Arguments: element type, degree, level.
void BM_WriteMesh(benchmark::State& state) {
  const int elemType = static_cast<int>(state.range(0));
  const int elemDegree = static_cast<int>(state.range(1));
  const int level = static_cast<int>(state.range(2));
  for (auto _ : state) writeMesh(benchDir(), elemType, elemDegree, level);
}
BENCHMARK(BM_WriteMesh)
    ->ArgNames({"type", "degree", "level"})
    ->Args({1, 2, 10})
    ->Args({0, 2, 10})
    ->Args({1, 1, 10})
    ->Args({0, 1, 10})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
