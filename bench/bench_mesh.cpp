// Mesh input and output: loading the node and element files of a large mesh, its parts
// (reading the files; finding the boundary and checking the mesh; the conformity
// check; every check after reading), and writing the meshes of a fine level with the
// generator.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "mesh/mesh.h"
#include "mesh/meshboundary.h"
#include "mesh/meshconformity.h"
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

// The arguments element type, degree and `level` for each of the four elements, the
// times in milliseconds.
template <int level>
void everyElementAt(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"type", "degree", "level"})->Unit(benchmark::kMillisecond);
  for (const auto& [type, degree] : {std::pair{1, 2}, {0, 2}, {1, 1}, {0, 1}}) {
    benchmark->Args({type, degree, level});
  }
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
BENCHMARK(BM_LoadMesh)->Apply(everyElementAt<9>);

// The files of a generated mesh, relative to the bench directory.
MeshFileNames generatedMesh(int elemType, int elemDegree, int level) {
  writeMesh(benchDir(), elemType, elemDegree, level);
  const std::string config = configurationName(2, elemType, elemDegree);
  const std::string dir = "MeshData/Dalo" + config + "/Mesh" + std::to_string(level) + "/";
  return {dir + "Node" + config + ".dat", dir + "Element" + config + ".dat"};
}

// Reading the node and element files alone. Arguments: element type, degree, level.
void BM_ReadMeshFiles(benchmark::State& state) {
  const int elemType = static_cast<int>(state.range(0));
  const int elemDegree = static_cast<int>(state.range(1));
  const MeshFileNames files = generatedMesh(elemType, elemDegree, static_cast<int>(state.range(2)));
  const fs::path previous = fs::current_path();
  fs::current_path(benchDir());
  const GaussQuadrature gaussElem(2, elemType, elemDegree);
  for (auto _ : state) {
    Mesh mesh = readMeshFiles(files.nodes, files.elements, gaussElem.nOfNodes);
    benchmark::DoNotOptimize(mesh.T.data());
  }
  fs::current_path(previous);
}
BENCHMARK(BM_ReadMeshFiles)->Apply(everyElementAt<9>);

// A generated mesh read from its files, for the benchmarks of the checks after reading.
struct ReadMesh {
  int elemType, elemDegree;
  MeshFileNames files;
  GaussQuadrature gaussElem;
  Mesh mesh;
};

ReadMesh readGeneratedMesh(const benchmark::State& state) {
  const int elemType = static_cast<int>(state.range(0));
  const int elemDegree = static_cast<int>(state.range(1));
  ReadMesh read{elemType, elemDegree,
                generatedMesh(elemType, elemDegree, static_cast<int>(state.range(2))),
                GaussQuadrature(2, elemType, elemDegree), Mesh()};
  const fs::path previous = fs::current_path();
  fs::current_path(benchDir());
  read.mesh = readMeshFiles(read.files.nodes, read.files.elements, read.gaussElem.nOfNodes);
  fs::current_path(previous);
  return read;
}

void countMesh(benchmark::State& state, const Mesh& mesh) {
  state.counters["nodes"] = mesh.nOfNodes;
  state.counters["elements"] = mesh.nOfElements;
}

// The conformity check (hanging nodes, overlaps, folds) on a mesh already read.
// Arguments: element type, degree, level.
void BM_ConformityCheck(benchmark::State& state) {
  const ReadMesh read = readGeneratedMesh(state);
  const int corners = findElement(read.elemType, read.elemDegree)->nOfCorners;
  for (auto _ : state) requireConformingMesh(read.mesh, corners, read.files);
  countMesh(state, read.mesh);
}
BENCHMARK(BM_ConformityCheck)->Apply(everyElementAt<9>);

// Calls `check` on a fresh copy of the mesh read (the checks fill its boundary data);
// the copy is not timed.
template <class Check>
void timeOnCopies(benchmark::State& state, const ReadMesh& read, Check check) {
  for (auto _ : state) {
    state.PauseTiming();
    Mesh mesh = read.mesh;
    state.ResumeTiming();
    check(mesh);
    benchmark::DoNotOptimize(mesh.NBC.data());
  }
  countMesh(state, read.mesh);
}

// Finding the faces and the Dirichlet node and checking the mesh (edges, sides,
// degenerate elements) on a mesh already read. Arguments: element type, degree, level.
void BM_FindBoundary(benchmark::State& state) {
  const ReadMesh read = readGeneratedMesh(state);
  timeOnCopies(state, read,
               [&](Mesh& mesh) { findUnitSquareBoundary(mesh, read.gaussElem, read.files); });
}
BENCHMARK(BM_FindBoundary)->Apply(everyElementAt<9>);

// Every check done after reading, with the boundary data (checkUnitSquareMesh), on a
// mesh already read. Arguments: element type, degree, level.
void BM_MeshCheck(benchmark::State& state) {
  const ReadMesh read = readGeneratedMesh(state);
  timeOnCopies(state, read,
               [&](Mesh& mesh) { checkUnitSquareMesh(mesh, read.gaussElem, read.files); });
}
BENCHMARK(BM_MeshCheck)->Apply(everyElementAt<9>);

// Arguments: element type, degree, level.
void BM_WriteMesh(benchmark::State& state) {
  const int elemType = static_cast<int>(state.range(0));
  const int elemDegree = static_cast<int>(state.range(1));
  const int level = static_cast<int>(state.range(2));
  for (auto _ : state) writeMesh(benchDir(), elemType, elemDegree, level);
}
BENCHMARK(BM_WriteMesh)->Apply(everyElementAt<10>);

}  // namespace

BENCHMARK_MAIN();
