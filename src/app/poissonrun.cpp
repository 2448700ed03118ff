#include "app/poissonrun.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "common/runerror.h"
#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "output/errornorms.h"
#include "output/postprocess.h"
#include "problem/problem.h"
#include "solvers/mpilauncher.h"
#include "system/loadbalance.h"
#include "system/systemsolve.h"

namespace {

// An unsupported configuration has been reported on standard output by the rule
// that met it; going on with empty tables would write empty results, so stop.
void requireSupported(const GaussQuadrature& gaussElem, const GaussQuadrature& gaussFace) {
  if (gaussElem.nOfNodes == 0 || gaussFace.nOfNodes == 0) {
    throw RunError("unsupported element configuration (dimension " + std::to_string(gaussElem.nsd) +
                   ", element type " + std::to_string(gaussElem.elementType) + ", degree " +
                   std::to_string(gaussElem.elementDegree) + ")");
  }
}

std::string configName(const RunOptions& options) {
  return configurationName(options.spatialDimension, options.elemType, options.elemDegree);
}

// The mesh of the configured tree below the working directory, or below the mesh root,
// or the two files given.
Mesh readMesh(const RunOptions& options, const GaussQuadrature& gaussElem) {
  const Mesh mesh;
  const int H = options.meshRefinement;
  if (!options.nodeFile.empty()) {
    return mesh.loadMeshData(options.nodeFile, options.elementFile, H, gaussElem);
  }
  if (options.meshRoot.empty()) {
    return mesh.loadMeshData(options.spatialDimension, options.elemType, options.elemDegree, H,
                             gaussElem);
  }
  const std::string config = configName(options);
  return mesh.loadMeshData(meshFilePath(options.meshRoot, "Node", config, H),
                           meshFilePath(options.meshRoot, "Element", config, H), H, gaussElem);
}

// Where a result goes. Below an output root given on the command line, a missing
// result folder is made; below the working directory the folders must exist.
std::string resultFile(const RunOptions& options, const std::string& folder,
                       const std::string& extension) {
  const std::string path = resultFilePath(options.outputRoot, folder, configName(options),
                                          options.resultNamePart(), extension);
  if (!options.outputRoot.empty()) {
    std::error_code failed;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failed);
    if (failed) {
      throw RunError("cannot create the result folder " +
                     std::filesystem::path(path).parent_path().string() + ": " + failed.message());
    }
  }
  return path;
}

std::string count(long long n, const std::string& what) { return std::to_string(n) + " " + what; }

// What the solve did, for the progress line.
std::string solveReport(const LinearSolver& solver, Eigen::Index factorNonZeros) {
  char residual[32];
  std::snprintf(residual, sizeof residual, "%.1e", solver.report.relativeResidual);
  if (solver.method != LinearSolver::Method::amg) {
    return "factor stores " + count(factorNonZeros, "entries, ") + "relative residual " + residual;
  }
  return count(solver.report.iterations, "iterations, ") + "relative residual " + residual + ", " +
         count(solver.report.ranks, solver.report.ranks == 1 ? "rank" : "ranks");
}

std::string elementLabel(const RunOptions& options) {
  const ElementKind* element = findElement(options.elemType, options.elemDegree);
  return element != nullptr ? element->label : "unsupported element";
}

}  // namespace

LinearSolver linearSolverFor(const RunOptions& options) {
  LinearSolver solver(LinearSolver::methodNamed(options.solver));
  solver.tolerance = options.tolerance;
  solver.maxIterations = options.maxIterations;
  LinearSolver::requireBuilt(solver.method);
  const int processes = MpiLauncher::processes();
  if (!solver.needsMpi() && processes > 1) {
    throw RunError("the solver " + options.solver + " runs in one process, not on " +
                   std::to_string(processes) + ": start it without mpirun, or choose --solver amg");
  }
  return solver;
}

void runPoisson(const RunOptions& options, problem2D& example, LinearSolver& solver,
                bool writeResults, RunProgress& progress) {
  const int spatialDimension = options.spatialDimension;
  progress.note("the " + std::string(example.formulas.name) + " problem on " +
                elementLabel(options) + "s, solver " + options.solver);

  GaussQuadrature gaussElem(spatialDimension, options.elemType, options.elemDegree);
  ShapeFunctions shapeFuncElem(gaussElem);
  // The faces are integrated with the rule one dimension lower, same type and degree.
  const int faceDimension = spatialDimension - 1;
  GaussQuadrature gaussFace(faceDimension, options.elemType, options.elemDegree);
  ShapeFunctions shapeFuncFace(gaussFace);
  requireSupported(gaussElem, gaussFace);

  progress.start("read mesh");
  Mesh mesh = readMesh(options, gaussElem);
  mesh.DBC = example.exactDirichletValues(mesh);  // the fixed value: the exact solution there
  progress.done(count(mesh.nOfNodes, "nodes, ") + count(mesh.nOfElements, "elements, ") +
                count(mesh.nOfNeumannFaces, "flux faces"));

  SystemSolve poissonSystem;
  progress.start("assemble");
  poissonSystem = poissonSystem.globalSystem(gaussElem, shapeFuncElem, mesh, example);
  progress.done("K stores " + count(poissonSystem.K.nonZeros(), "entries"));
  progress.start("Neumann load");
  poissonSystem =
      poissonSystem.applyNeumann(poissonSystem, gaussFace, shapeFuncFace, mesh, example);
  progress.done(count(mesh.nOfNeumannFaces, "faces"));
  progress.start("load balance");
  requireBalancedLoad(poissonSystem, gaussElem, shapeFuncElem, gaussFace, shapeFuncFace, mesh,
                      example);
  progress.done("source and flux agree");
  progress.start("Dirichlet reduction");
  poissonSystem = poissonSystem.applyDirchlet(poissonSystem, mesh);
  progress.done(count(poissonSystem.K_reduced.rows(), "unknowns, ") + "K_reduced stores " +
                count(poissonSystem.K_reduced.nonZeros(), "entries"));
  progress.start("solve");
  poissonSystem = poissonSystem.linearSystemSolve(poissonSystem, mesh, solver);
  progress.done(solveReport(solver, poissonSystem.factorNonZeros));
  // The other ranks of an MPI run hold the same solution; the first writes it.
  if (!writeResults) return;

  postProcess processedResults;
  progress.start("gradients");
  processedResults =
      processedResults.computeGradients(gaussElem, shapeFuncElem, poissonSystem, mesh);
  progress.done(count(processedResults.Ux.rows(), "Gauss points"));
  ErrorNorms errors;
  if (options.errors) {
    progress.start("error norms");
    errors = errors.computeErrorNorms(gaussElem, poissonSystem, mesh, example);
    progress.done("against the exact solution of the " + std::string(example.formulas.name) +
                  " problem");
  }

  const std::string vtkPath = resultFile(options, "vtkFiles", ".vtk");
  progress.start("write VTK file");
  processedResults.createVTKfile(poissonSystem, processedResults, gaussElem, mesh, vtkPath);
  progress.done(vtkPath);
  const std::string datPath = resultFile(options, "Matlab_Postprocessing", ".dat");
  progress.start("write data file");
  processedResults.createDATfile(poissonSystem, processedResults, gaussElem, mesh, datPath);
  progress.done(datPath);
  if (options.errors) {
    errors.report(std::cout, mesh);
    // The errors are the answer asked for: when they cannot be written, the run failed.
    if (!std::cout.flush()) throw RunError("cannot write the error norms to standard output");
  }
  progress.summary();
}

void runPoisson(const RunOptions& options, LinearSolver& solver, bool writeResults,
                RunProgress& progress) {
  problem2D example = problem2D::named(options.problem);
  runPoisson(options, example, solver, writeResults, progress);
}

void runPoisson(const RunOptions& options, RunProgress& progress) {
  LinearSolver solver = linearSolverFor(options);
  runPoisson(options, solver, true, progress);
}

void runPoisson(const RunOptions& options, problem2D& example, RunProgress& progress) {
  LinearSolver solver = linearSolverFor(options);
  runPoisson(options, example, solver, true, progress);
}
