// The stages of a run on several MPI ranks that rank 0 takes alone: splitting the elements
// into parts (METIS on the element graph), owners and rows of the nodes, and making every
// rank's piece. Times in milliseconds, at level 9 of each element, for 2 and 4 parts.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "element/gaussquadrature.h"
#include "mesh/mesh.h"
#include "meshgenerator.h"
#include "parallel/elementpartition.h"
#include "parallel/meshpiece.h"

namespace {

namespace fs = std::filesystem;

// The mesh of the arguments (element type, degree, level), generated and read once.
const Mesh& meshOf(const benchmark::State& state) {
  static Mesh mesh;
  static std::string made;
  const int type = static_cast<int>(state.range(0)), degree = static_cast<int>(state.range(1));
  const int level = static_cast<int>(state.range(2));
  const std::string key = std::to_string(type) + std::to_string(degree) + std::to_string(level);
  if (made == key) return mesh;
  const fs::path dir =
      fs::temp_directory_path() / ("poisson-bench-split-" + std::to_string(getpid()));
  const WrittenMesh files = writeMesh(dir, type, degree, level);
  mesh = Mesh().loadMeshData(files.nodeFile.string(), files.elementFile.string(), level,
                             GaussQuadrature(2, type, degree));
  fs::remove_all(dir);
  made = key;
  return mesh;
}

int cornersOf(const benchmark::State& state) { return state.range(0) == 1 ? 3 : 4; }

void splitArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"type", "degree", "level", "parts"})->Unit(benchmark::kMillisecond);
  for (const auto& [type, degree] : {std::pair{1, 2}, {0, 2}, {1, 1}, {0, 1}}) {
    for (int parts : {2, 4}) benchmark->Args({type, degree, 9, parts});
  }
}

void BM_PartitionElements(benchmark::State& state) {
  const Mesh& mesh = meshOf(state);
  const int parts = static_cast<int>(state.range(3));
  for (auto _ : state) {
    benchmark::DoNotOptimize(partitionElements(mesh, cornersOf(state), parts).data());
  }
}
BENCHMARK(BM_PartitionElements)->Apply(splitArguments);

// Owners, rows and all pieces, one after the other, from a given split.
void BM_MakePieces(benchmark::State& state) {
  const Mesh& mesh = meshOf(state);
  const int parts = static_cast<int>(state.range(3));
  const std::vector<int> split = partitionElements(mesh, cornersOf(state), parts);
  for (auto _ : state) {
    const MeshPartition partition = partitionMesh(mesh, split, parts);
    PieceMaker maker(mesh, partition, state.range(1) == 1 ? 2 : 3);
    for (int rank = 0; rank < parts; ++rank) {
      benchmark::DoNotOptimize(maker.piece(rank).mesh.T.data());
    }
  }
}
BENCHMARK(BM_MakePieces)->Apply(splitArguments);

}  // namespace

BENCHMARK_MAIN();
