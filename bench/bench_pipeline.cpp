// Whole runs of the solver, stage by stage, on quadratic-triangle meshes of levels 5 to 10
// (4 225 to 4 198 401 nodes), with each linear solver of the build (ldlt, cholmod, amg).
// Every stage is called as `main` calls it, on the objects the earlier stages left, and
// timed once (wall clock); "whole_run" times all stages in a row, from reading the mesh
// to writing the data file. The benchmarks are named stage/level/solver. The meshes are
// generated into a temporary working directory, which also receives the result files
// and is removed at the end. MPI is started once for amg, outside the timings.
//
//   build/bin/bench_pipeline                                        everything
//   build/bin/bench_pipeline --benchmark_filter='write_.*/9/ldlt'   the two writers at level 9
//   build/bin/bench_pipeline --benchmark_filter='/(8|9|10)/amg'     amg, levels 8 to 10
//   bench/solver_timing.sh                                          whole runs of the program

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/memorysettings.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "meshgenerator.h"
#include "output/postprocess.h"
#include "problem/problem.h"
#include "solvers/linearsolver.h"
#include "solvers/mpisession.h"
#include "system/systemsolve.h"

namespace {

namespace fs = std::filesystem;

const int spatialDimension = 2;
const int elemType = 1;    // triangles
const int elemDegree = 2;  // quadratic
const int firstLevel = 5;
const int lastLevel = 10;

// The rules of the element and of its faces, as main builds them.
struct Rules {
  GaussQuadrature gaussElem{spatialDimension, elemType, elemDegree};
  ShapeFunctions shapeFuncElem{gaussElem};
  GaussQuadrature gaussFace{spatialDimension - 1, elemType, elemDegree};
  ShapeFunctions shapeFuncFace{gaussFace};
};

const Rules& rules() {
  static const Rules instance;
  return instance;
}

// The temporary working directory of the runs: the mesh files of the levels asked
// for and the result folders of the configuration.
class Workspace {
 public:
  Workspace()
      : previous_(fs::current_path()),
        root_(fs::temp_directory_path() / ("bench_pipeline-" + std::to_string(getpid()))) {
    fs::create_directories(root_ / "vtkFiles/Dalo_2D_tri_quad");
    fs::create_directories(root_ / "Matlab_Postprocessing/Dalo_2D_tri_quad");
    fs::current_path(root_);
  }
  ~Workspace() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(root_, ignored);
  }
  void needMesh(int level) {
    if (!fs::exists(root_ / ("MeshData/Dalo_2D_tri_quad/Mesh" + std::to_string(level)))) {
      writeMesh(root_, elemType, elemDegree, level);
    }
  }

 private:
  fs::path previous_;
  fs::path root_;
};

std::unique_ptr<Workspace> workspace;

enum Stage { read, assemble, neumann, reduce, solve, gradients, writeVtk, writeDat, nOfStages };

const char* const stageNames[nOfStages] = {"read",  "assemble",  "neumann",   "reduce",
                                           "solve", "gradients", "write_vtk", "write_dat"};

// The objects of one run and the number of stages applied to them.
struct Run {
  int level = 0;
  LinearSolver solver;
  int done = 0;
  problem2D example;
  Mesh mesh;
  SystemSolve poissonSystem;
  postProcess processedResults;
};

// Applies `stage` to the run's objects, with the calls of main.
void perform(Run& run, Stage stage) {
  const Rules& r = rules();
  Mesh& mesh = run.mesh;
  SystemSolve& system = run.poissonSystem;
  postProcess& results = run.processedResults;
  switch (stage) {
    case read:
      mesh = mesh.loadMeshData(spatialDimension, elemType, elemDegree, run.level, r.gaussElem);
      break;
    case assemble:
      system = system.globalSystem(r.gaussElem, r.shapeFuncElem, mesh, run.example);
      break;
    case neumann:
      system = system.applyNeumann(system, r.gaussFace, r.shapeFuncFace, mesh, run.example);
      break;
    case reduce:
      system = system.applyDirchlet(system, mesh);
      break;
    case solve:
      system = system.linearSystemSolve(system, mesh, run.solver);
      break;
    case gradients:
      results = results.computeGradients(r.gaussElem, r.shapeFuncElem, system, mesh);
      break;
    case writeVtk:
      results.createVTKfile(system, results, r.gaussElem, mesh);
      break;
    case writeDat:
      results.createDATfile(system, results, r.gaussElem, mesh);
      break;
    case nOfStages:
      break;
  }
  ++run.done;
}

// The run whose next stage is `stage`, brought there by the untimed earlier stages.
// Benchmarks run level by level and solver by solver, so one such run is kept at a time.
Run& runBefore(int level, LinearSolver::Method method, Stage stage) {
  static Run run;
  if (run.level != level || run.solver.method != method || run.done > stage) {
    run = Run();
    run.level = level;
    run.solver.method = method;
    workspace->needMesh(level);
  }
  while (run.done < stage) perform(run, static_cast<Stage>(run.done));
  return run;
}

// Times one stage on a copy of the run, so that the run stays ready for it.
void timeStage(benchmark::State& state, int level, LinearSolver::Method method, Stage stage) {
  const Run& run = runBefore(level, method, stage);
  int nOfNodes = 0, iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Run> copy(run);
    state.ResumeTiming();
    perform(*copy, stage);
    state.PauseTiming();
    nOfNodes = copy->mesh.nOfNodes;
    iterations = copy->solver.report.iterations;
    copy.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = nOfNodes;
  if (stage == solve) state.counters["iterations"] = iterations;
}

void timeWholeRun(benchmark::State& state, int level, LinearSolver::Method method) {
  workspace->needMesh(level);
  for (auto _ : state) {
    Run run;
    run.level = level;
    run.solver.method = method;
    for (int stage = 0; stage < nOfStages; ++stage) perform(run, static_cast<Stage>(stage));
  }
}

void registerRun(int level, LinearSolver::Method method) {
  const std::string suffix = "/" + std::to_string(level) + "/" + LinearSolver::nameOf(method);
  for (int stage = 0; stage < nOfStages; ++stage) {
    benchmark::RegisterBenchmark((stageNames[stage] + suffix).c_str(), timeStage, level, method,
                                 static_cast<Stage>(stage))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark(("whole_run" + suffix).c_str(), timeWholeRun, level, method)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  keepFreedMemoryForReuse();  // as the solver does
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::optional<MpiSession> mpi;
  if (LinearSolver::isBuilt(LinearSolver::Method::amg)) mpi.emplace();
  workspace = std::make_unique<Workspace>();
  for (int level = firstLevel; level <= lastLevel; ++level) {
    for (auto method :
         {LinearSolver::Method::ldlt, LinearSolver::Method::cholmod, LinearSolver::Method::amg}) {
      if (LinearSolver::isBuilt(method)) registerRun(level, method);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  workspace.reset();
  return 0;
}
