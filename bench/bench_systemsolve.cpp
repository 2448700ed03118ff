// The four stages of the linear system on quadratic-triangle meshes of levels 5 to 9
// (from 4 225 to 1 050 625 nodes). Each stage is timed on the state the previous
// stages leave; the counter "perEntry" is the time per stored entry of K, which
// stays flat when a stage costs time proportional to the stored entries, and
// "peakRSS_MiB" the process's peak resident memory so far.
//
//   build/bin/bench_systemsolve --benchmark_repetitions=3 --benchmark_report_aggregates_only
//   build/bin/bench_systemsolve --benchmark_filter='linearSystemSolve/9'
//
// globalSystemVarying and globalSystemFormulas assemble the varying problem with its k and s
// compiled in and as the formulas a problem file gives (parsed at run time), and
// formulaEvaluation times one evaluation of such a formula.
//
//   build/bin/bench_systemsolve --benchmark_filter='Varying|Formula' --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/memorysettings.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "meshgenerator.h"
#include "problem/formula.h"
#include "problem/problem.h"
#include "system/systemsolve.h"

namespace {

namespace fs = std::filesystem;

constexpr int elemType = 1;    // triangles
constexpr int elemDegree = 2;  // quadratic

// The rules of the element and of its faces.
struct Rules {
  GaussQuadrature gaussElem{2, elemType, elemDegree};
  ShapeFunctions shapeFuncElem{gaussElem};
  GaussQuadrature gaussFace{1, elemType, elemDegree};
  ShapeFunctions shapeFuncFace{gaussFace};
};

// One level's mesh, written to a temporary directory and loaded from there, and the
// system after each stage, built when first needed.
struct Level {
  int level = -1;
  Mesh mesh;
  std::unique_ptr<SystemSolve> assembled, loaded, reduced;
};

Mesh generatedMesh(const Rules& rules, int level) {
  const fs::path previous = fs::current_path();
  const fs::path root =
      fs::temp_directory_path() / ("bench_systemsolve-" + std::to_string(getpid()));
  writeMesh(root, elemType, elemDegree, level);
  fs::current_path(root);
  Mesh mesh;
  mesh = mesh.loadMeshData(2, elemType, elemDegree, level, rules.gaussElem);
  fs::current_path(previous);
  fs::remove_all(root);
  return mesh;
}

// Benchmarks run level by level, so one level is kept at a time.
Level& levelData(const Rules& rules, int level) {
  static Level data;
  if (data.level != level) {
    data = Level();
    data.mesh = generatedMesh(rules, level);
    data.level = level;
  }
  return data;
}

const Rules& rules() {
  static const Rules instance;
  return instance;
}

const SystemSolve& assembled(Level& data) {
  if (!data.assembled) {
    problem2D example;
    data.assembled = std::make_unique<SystemSolve>(
        SystemSolve().globalSystem(rules().gaussElem, rules().shapeFuncElem, data.mesh, example));
  }
  return *data.assembled;
}

const SystemSolve& loaded(Level& data) {
  if (!data.loaded) {
    problem2D example;
    data.loaded = std::make_unique<SystemSolve>(assembled(data));
    *data.loaded = data.loaded->applyNeumann(*data.loaded, rules().gaussFace, rules().shapeFuncFace,
                                             data.mesh, example);
  }
  return *data.loaded;
}

const SystemSolve& reduced(Level& data) {
  if (!data.reduced) {
    data.reduced = std::make_unique<SystemSolve>(loaded(data));
    *data.reduced = data.reduced->applyDirchlet(*data.reduced, data.mesh);
  }
  return *data.reduced;
}

void addCounters(benchmark::State& state, const Level& data, const SystemSolve& system) {
  state.counters["nodes"] = data.mesh.nOfNodes;
  state.counters["entries"] = static_cast<double>(system.K.nonZeros());
  state.counters["perEntry"] = benchmark::Counter(
      static_cast<double>(system.K.nonZeros()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakRSS_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void globalSystem(benchmark::State& state, int level) {
  Level& data = levelData(rules(), level);
  problem2D example;
  for (auto _ : state) {
    SystemSolve result =
        SystemSolve().globalSystem(rules().gaussElem, rules().shapeFuncElem, data.mesh, example);
    benchmark::DoNotOptimize(result.K.valuePtr());
  }
  addCounters(state, data, assembled(data));
}

void applyNeumann(benchmark::State& state, int level) {
  Level& data = levelData(rules(), level);
  SystemSolve system = assembled(data);
  problem2D example;
  for (auto _ : state) {
    // The stage hands the system on: assigned back, as the driver does.
    system =
        system.applyNeumann(system, rules().gaussFace, rules().shapeFuncFace, data.mesh, example);
    benchmark::DoNotOptimize(system.F_neumann.valuePtr());
  }
  addCounters(state, data, system);
}

void applyDirchlet(benchmark::State& state, int level) {
  Level& data = levelData(rules(), level);
  SystemSolve system = loaded(data);
  for (auto _ : state) {
    system = system.applyDirchlet(system, data.mesh);
    benchmark::DoNotOptimize(system.K_reduced.valuePtr());
  }
  addCounters(state, data, system);
}

void linearSystemSolve(benchmark::State& state, int level) {
  Level& data = levelData(rules(), level);
  SystemSolve system = reduced(data);
  for (auto _ : state) {
    system = system.linearSystemSolve(system, data.mesh);
    benchmark::DoNotOptimize(system.U.data());
  }
  addCounters(state, data, system);
}

// The varying problem, its conductivity and source given as formulas or compiled in.
problem2D varyingProblem(bool asFormulas) {
  ProblemFormulas formulas = problem2D::named("varying").formulas;
  if (!asFormulas) return problem2D(formulas);
  const FormulaOrigin origin{"bench", 1, "varying"};
  const Formula k("1 + x + y^2", origin);
  const Formula s("exp(x)*cos(pi*y)*(1 + (1 + x + y^2)*(1 - pi^2)) - 2*y*pi*exp(x)*sin(pi*y)",
                  origin);
  formulas.conductivity = k;
  formulas.source = s;
  return problem2D(formulas);
}

void globalSystemOf(benchmark::State& state, int level, bool asFormulas) {
  Level& data = levelData(rules(), level);
  problem2D example = varyingProblem(asFormulas);
  for (auto _ : state) {
    SystemSolve result =
        SystemSolve().globalSystem(rules().gaussElem, rules().shapeFuncElem, data.mesh, example);
    benchmark::DoNotOptimize(result.K.valuePtr());
  }
  addCounters(state, data, assembled(data));
}

// One evaluation of the varying source as a formula, at points spread over the square.
void formulaEvaluation(benchmark::State& state) {
  const PointFormula source = varyingProblem(true).formulas.source;
  double x = 0.0, sum = 0.0;
  for (auto _ : state) {
    x = x < 1.0 ? x + 1e-3 : 0.0;
    sum += source(x, 1.0 - x);
  }
  benchmark::DoNotOptimize(sum);
}

// Level by level, the stages in the driver's order.
void registerAll() {
  for (int level = 5; level <= 9; ++level) {
    const std::string suffix = "/" + std::to_string(level);
    benchmark::RegisterBenchmark(("globalSystem" + suffix).c_str(), globalSystem, level)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("applyNeumann" + suffix).c_str(), applyNeumann, level)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("applyDirchlet" + suffix).c_str(), applyDirchlet, level)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("linearSystemSolve" + suffix).c_str(), linearSystemSolve, level)
        ->Unit(benchmark::kMillisecond);
  }
  for (int level : {7, 9}) {
    const std::string suffix = "/" + std::to_string(level);
    benchmark::RegisterBenchmark(("globalSystemVarying" + suffix).c_str(), globalSystemOf, level,
                                 false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("globalSystemFormulas" + suffix).c_str(), globalSystemOf, level,
                                 true)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("formulaEvaluation", formulaEvaluation);
}

}  // namespace

int main(int argc, char** argv) {
  keepFreedMemoryForReuse();  // as the solver does
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
