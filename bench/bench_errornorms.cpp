// The error norms against the gradient stage, on quadratic-triangle meshes of levels 5 to 9
// (4 225 to 1 050 625 nodes), for the model problem (u = x) and the smooth problem
// (u = cos(pi x) cos(pi y), whose exact solution and gradient cost a sine and a cosine of
// each coordinate per point). Both stages run on the same solved system; the meshes are generated
// into a temporary directory, removed after loading.
//
//   build/bin/bench_errornorms --benchmark_repetitions=5 --benchmark_report_aggregates_only
//   build/bin/bench_errornorms --benchmark_filter='/9/'

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/poissonrun.h"
#include "common/memorysettings.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "meshgenerator.h"
#include "output/errornorms.h"
#include "output/postprocess.h"
#include "problem/problem.h"
#include "system/systemsolve.h"

namespace {

namespace fs = std::filesystem;

constexpr int elemType = 1;    // triangles
constexpr int elemDegree = 2;  // quadratic
constexpr int firstLevel = 5;
constexpr int lastLevel = 9;

struct Rules {
  GaussQuadrature gaussElem{2, elemType, elemDegree};
  ShapeFunctions shapeFuncElem{gaussElem};
  GaussQuadrature gaussFace{1, elemType, elemDegree};
  ShapeFunctions shapeFuncFace{gaussFace};
};

const Rules& rules() {
  static const Rules instance;
  return instance;
}

// One problem solved on one level's mesh, as the program solves it.
struct Solved {
  problem2D example;
  Mesh mesh;
  SystemSolve poissonSystem;
};

std::unique_ptr<Solved> solve(const std::string& problem, int level) {
  const Rules& r = rules();
  auto solved = std::make_unique<Solved>();
  solved->example = problem2D::named(problem);
  const fs::path previous = fs::current_path();
  const fs::path root =
      fs::temp_directory_path() / ("bench_errornorms-" + std::to_string(getpid()));
  writeMesh(root, elemType, elemDegree, level);
  fs::current_path(root);
  Mesh& mesh = solved->mesh;
  mesh = mesh.loadMeshData(2, elemType, elemDegree, level, r.gaussElem);
  fs::current_path(previous);
  fs::remove_all(root);
  mesh.DBC = dirichletValues(mesh, solved->example);
  SystemSolve& system = solved->poissonSystem;
  system = system.globalSystem(r.gaussElem, r.shapeFuncElem, mesh, solved->example);
  system = system.applyNeumann(system, r.gaussFace, r.shapeFuncFace, mesh, solved->example);
  system = system.applyDirchlet(system, mesh);
  system = system.linearSystemSolve(system, mesh);
  return solved;
}

// The solved systems are kept for the run: both stages of one problem and level use one.
const Solved& solved(const std::string& problem, int level) {
  static std::map<std::pair<std::string, int>, std::unique_ptr<Solved>> cache;
  std::unique_ptr<Solved>& entry = cache[{problem, level}];
  if (!entry) entry = solve(problem, level);
  return *entry;
}

void gradients(benchmark::State& state, const std::string& problem, int level) {
  const Solved& s = solved(problem, level);
  postProcess processedResults;
  for (auto _ : state) {
    processedResults = processedResults.computeGradients(rules().gaussElem, rules().shapeFuncElem,
                                                         s.poissonSystem, s.mesh);
    benchmark::DoNotOptimize(processedResults.Ux.data());
  }
}

void errorNorms(benchmark::State& state, const std::string& problem, int level) {
  const Solved& s = solved(problem, level);
  ErrorNorms norms;
  for (auto _ : state) {
    norms = norms.computeErrorNorms(rules().gaussElem, s.poissonSystem, s.mesh, s.example);
    benchmark::DoNotOptimize(norms.L2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  keepFreedMemoryForReuse();  // as the solver does
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const char* problem : {"model", "smooth"}) {
    for (int level = firstLevel; level <= lastLevel; ++level) {
      const std::string suffix = std::string("/") + problem + "/" + std::to_string(level);
      benchmark::RegisterBenchmark(("gradients" + suffix).c_str(), gradients, problem, level)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("error_norms" + suffix).c_str(), errorNorms, problem, level)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
