#include "app/poissonrun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/distributedrun.h"
#include "app/heartbeat.h"
#include "app/madefolders.h"
#include "app/progresstext.h"
#include "app/runrules.h"
#include "common/pagewarmer.h"
#include "common/runerror.h"
#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"
#include "mesh/mesh.h"
#include "mesh/meshboundary.h"
#include "output/errornorms.h"
#include "output/legacyresultfiles.h"
#include "output/postprocess.h"
#include "output/vtuwriter.h"
#include "parallel/rankexchange.h"
#include "problem/problem.h"
#include "problem/problemfile.h"
#include "problem/problemmesh.h"
#include "solvers/mpilauncher.h"
#include "system/loadbalance.h"
#include "system/systemsolve.h"

namespace {

using Eigen::MatrixXd;

// An unsupported configuration has been reported on standard output by the rule
// that met it; going on with empty tables would write empty results, so stop.
void requireSupportedRules(const GaussQuadrature& gaussElem, const GaussQuadrature& gaussFace) {
  if (gaussElem.nOfNodes == 0 || gaussFace.nOfNodes == 0) {
    throw RunError("unsupported element configuration (dimension " + std::to_string(gaussElem.nsd) +
                   ", element type " + std::to_string(gaussElem.elementType) + ", degree " +
                   std::to_string(gaussElem.elementDegree) + ")");
  }
}

std::string configName(const RunOptions& options) {
  return configurationName(options.spatialDimension, options.elemType, options.elemDegree);
}

// The mesh files named by the options or by their problem file (empty names for the
// files it has not).
std::vector<std::string> meshFileNames(const RunOptions& options) {
  if (!options.problemFile.empty()) {
    const ProblemFile file = readProblemFile(options.problemFile);
    return {file.meshFile, file.nodeFile, file.elementFile};
  }
  if (!options.nodeFile.empty()) return {options.nodeFile, options.elementFile};
  const int H = options.meshRefinement;
  return {meshFilePath(options.meshRoot, "Node", configName(options), H),
          meshFilePath(options.meshRoot, "Element", configName(options), H)};
}

// A level of the mesh tree that was never made: the reader only says that it cannot open
// the file, so the error gains the command that makes the level.
[[noreturn]] void rethrowWithLevelHint(const RunOptions& options, const RunError& error) {
  const ElementKind* element = findElement(options.elemType, options.elemDegree);
  const std::string nodes =
      element == nullptr
          ? ""
          : meshFilePath(options.meshRoot, "Node", configName(options), options.meshRefinement);
  std::error_code failed;
  if (element == nullptr || std::filesystem::exists(nodes, failed) ||
      std::filesystem::exists(std::filesystem::path(nodes).parent_path(), failed))
    throw error;
  throw RunError(std::string(error.what()) + "; there is no mesh of level " +
                 std::to_string(options.meshRefinement) + " for " + element->label +
                 "s: make it with meshgen --element " + element->shapeWord + " --degree " +
                 std::to_string(element->elementDegree) + " --level " +
                 std::to_string(options.meshRefinement) +
                 (options.meshRoot.empty() ? "" : " --mesh-root " + options.meshRoot) +
                 " (build/bin/meshgen)");
}

// The mesh of the configured tree below the working directory, or below the mesh root.
Mesh readLevel(const RunOptions& options, const GaussQuadrature& gaussElem) {
  const Mesh mesh;
  const int H = options.meshRefinement;
  if (options.meshRoot.empty()) {
    return mesh.loadMeshData(options.spatialDimension, options.elemType, options.elemDegree, H,
                             gaussElem);
  }
  const std::string config = configName(options);
  return mesh.loadMeshData(meshFilePath(options.meshRoot, "Node", config, H),
                           meshFilePath(options.meshRoot, "Element", config, H), H, gaussElem);
}

// The mesh of the configured tree below the working directory, or below the mesh root,
// or the two files given.
Mesh readMesh(const RunOptions& options, const GaussQuadrature& gaussElem) {
  if (!options.nodeFile.empty()) {
    const Mesh mesh;
    return mesh.loadMeshData(options.nodeFile, options.elementFile, options.meshRefinement,
                             gaussElem);
  }
  try {
    return readLevel(options, gaussElem);
  } catch (const RunError& error) {
    rethrowWithLevelHint(options, error);
  }
}

// An output root that is a link to nothing cannot receive folders; the system's own
// reason ("File exists") would not say why.
void requireLiveLink(const std::string& root) {
  std::error_code failed;
  if (!std::filesystem::is_symlink(root, failed) || std::filesystem::exists(root, failed)) return;
  throw RunError("the output root " + root + " is a link to " +
                 std::filesystem::read_symlink(root, failed).string() +
                 ", which does not exist: create its target or give another --output-root");
}

// Where a result goes. Below an output root given on the command line, and for a problem
// file's run, a missing result folder is made; the configured runs below the working
// directory expect the folders of the checkout.
// The folders made are noted in `made` when it is given.
std::string resultFile(const RunOptions& options, const std::string& folder,
                       const std::string& extension, MadeFolders* made = nullptr) {
  const std::string path = resultFilePath(options.outputRoot, folder, configName(options),
                                          options.resultNamePart(), extension);
  if (!options.outputRoot.empty() || !options.problemFile.empty()) {
    std::error_code failed;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (made != nullptr) {
      made->make(parent, failed);
    } else {
      std::filesystem::create_directories(parent, failed);
    }
    if (failed) requireLiveLink(options.outputRoot);
    if (failed) {
      throw RunError("cannot create the result folder " +
                     std::filesystem::path(path).parent_path().string() + ": " + failed.message());
    }
  }
  return path;
}

}  // namespace

std::uintmax_t meshFileBytes(const RunOptions& options) {
  std::vector<std::string> names;
  try {
    names = meshFileNames(options);
  } catch (const std::exception&) {
    return 0;  // the run itself reports why
  }
  std::uintmax_t bytes = 0;
  for (const std::string& name : names) {
    std::error_code failed;
    const std::uintmax_t size = name.empty() ? 0 : std::filesystem::file_size(name, failed);
    if (!failed) bytes += size;
  }
  return bytes;
}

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

MatrixXd dirichletValues(const Mesh& mesh, const problem2D& example) {
  MatrixXd DBC = mesh.DBC;
  for (Eigen::Index j = 0; j < DBC.rows(); ++j) {
    const Eigen::Index node = static_cast<Eigen::Index>(DBC(j, 0));
    // Adding +0.0 turns a -0.0 (a node written as -0) into the 0 the mesh prescribes.
    DBC(j, 1) = example.formulas.exact(mesh.X(node, 0), mesh.X(node, 1)).u + 0.0;
  }
  return DBC;
}

namespace {

Mesh readMeshStage(const RunOptions& options, const Rules& rules, const problem2D& example,
                   RunProgress& progress) {
  auto stage = progress.stage("read mesh");
  Mesh mesh = readMesh(options, rules.gaussElem);
  mesh.DBC = dirichletValues(mesh, example);
  stage.done(count(mesh.nOfNodes, "nodes, ") + count(mesh.nOfElements, "elements, ") +
             count(mesh.nOfNeumannFaces, "flux faces"));
  return mesh;
}

// K and F of the problem, checked for balance, reduced to the free nodes.
SystemSolve linearSystem(const Rules& rules, const Mesh& mesh, problem2D& example,
                         RunProgress& progress) {
  SystemSolve poissonSystem;
  auto assemble = progress.stage("assemble");
  poissonSystem = poissonSystem.globalSystem(rules.gaussElem, rules.shapeFuncElem, mesh, example);
  assemble.done("K stores " + count(poissonSystem.K.nonZeros(), "entries"));
  auto neumann = progress.stage("Neumann load");
  poissonSystem = poissonSystem.applyNeumann(poissonSystem, rules.gaussFace, rules.shapeFuncFace,
                                             mesh, example);
  neumann.done(count(mesh.nOfNeumannFaces, "faces"));
  if (mesh.nOfRobinFaces > 0) {
    auto robin = progress.stage("Robin faces");
    poissonSystem = poissonSystem.applyRobin(poissonSystem, rules.gaussFace, rules.shapeFuncFace,
                                             mesh, example);
    robin.done(count(mesh.nOfRobinFaces, "faces"));
  }
  auto balance = progress.stage("load balance");
  requireBalancedLoad(poissonSystem, rules.gaussElem, rules.shapeFuncElem, rules.gaussFace,
                      rules.shapeFuncFace, mesh, example);
  balance.done("source and flux agree");
  auto reduction = progress.stage("Dirichlet reduction");
  poissonSystem = poissonSystem.applyDirchlet(poissonSystem, mesh);
  reduction.done(count(poissonSystem.K_reduced.rows(), "unknowns, ") + "K_reduced stores " +
                 count(poissonSystem.K_reduced.nonZeros(), "entries"));
  return poissonSystem;
}

// How often a long solve says it is still running.
constexpr std::chrono::seconds solveHeartbeat{10};

void solveStage(SystemSolve& poissonSystem, const Mesh& mesh, LinearSolver& solver,
                const RunOptions& options, RunProgress& progress) {
  progress.note("solve: " + count(poissonSystem.K_reduced.rows(), "unknowns, ") +
                count(poissonSystem.K_reduced.nonZeros(), "entries, solver ") + options.solver);
  auto stage = progress.stage("solve");
  const Heartbeat stillSolving(progress, "solve", solveHeartbeat);
  poissonSystem = poissonSystem.linearSystemSolve(poissonSystem, mesh, solver);
  stage.done(solveReport(solver, poissonSystem.factorNonZeros));
}

postProcess gradientsStage(const Rules& rules, const SystemSolve& poissonSystem, const Mesh& mesh,
                           RunProgress& progress) {
  postProcess processedResults;
  auto stage = progress.stage("gradients");
  processedResults =
      processedResults.computeGradients(rules.gaussElem, rules.shapeFuncElem, poissonSystem, mesh);
  stage.done(count(processedResults.Ux.rows(), "Gauss points"));
  return processedResults;
}

ErrorNorms errorNormsStage(const Rules& rules, const SystemSolve& poissonSystem, const Mesh& mesh,
                           problem2D& example, RunProgress& progress) {
  ErrorNorms errors;
  auto stage = progress.stage("error norms");
  errors = errors.computeErrorNorms(rules.gaussElem, poissonSystem, mesh, example);
  stage.done("against the exact solution of the " + example.formulas.name + " problem");
  return errors;
}

// The run's two legacy files in `files`, their mesh sections begun `ahead` or left to the
// end (LegacyResultFiles); the result folders made are noted in `made` when it is given.
LegacyResultFiles& openLegacyFiles(const RunOptions& options, const Rules& rules, const Mesh& mesh,
                                   MadeFolders* made, bool ahead,
                                   std::optional<LegacyResultFiles>& files) {
  return files.emplace(mesh, rules.gaussElem, resultFile(options, "vtkFiles", ".vtk", made),
                       resultFile(options, "Matlab_Postprocessing", ".dat", made), ahead);
}

// The legacy files: finished when begun ahead (`files`), else written whole now (rank 0 of
// a shared run, which gathers the gradients but not the Gauss points: it has the mesh).
void writeLegacyFiles(const RunOptions& options, const Rules& rules,
                      const SystemSolve& poissonSystem, postProcess& processedResults,
                      const Mesh& mesh, LegacyResultFiles* files, RunProgress& progress) {
  std::optional<LegacyResultFiles> whole;
  if (files == nullptr) files = &openLegacyFiles(options, rules, mesh, nullptr, false, whole);
  auto vtk = progress.stage("write VTK file");
  files->finishVtk(poissonSystem, processedResults);
  vtk.done(files->vtkPath());
  auto dat = progress.stage("write data file");
  files->finishDat(poissonSystem, processedResults);
  dat.done(files->datPath());
}

// The whole mesh as the one piece of a .pvtu.
void writeVtuFiles(const RunOptions& options, const Rules& rules, const SystemSolve& poissonSystem,
                   const postProcess& processedResults, const Mesh& mesh, RunProgress& progress) {
  const std::string pvtu = resultFile(options, "vtkFiles", ".pvtu");
  auto stage = progress.stage("write VTU files");
  const Eigen::MatrixXd gradients =
      nodalGradientsFromSums(nodalGradientSums(processedResults.Ux, rules.gaussElem, mesh));
  const std::string piece = vtuPiecePath(pvtu, 0);
  writeVtuPiece({mesh.X, mesh.T, options.elemType, options.elemDegree, poissonSystem.U, gradients},
                piece, options.compress);
  writePvtu(pvtu, {std::filesystem::path(piece).filename().string()});
  removeStalePieces(pvtu, 1);
  stage.done(pvtu);
}

void writeStage(const RunOptions& options, const Rules& rules, const SystemSolve& poissonSystem,
                postProcess& processedResults, const Mesh& mesh, LegacyResultFiles* files,
                RunProgress& progress) {
  if (options.format == "vtu") {
    writeVtuFiles(options, rules, poissonSystem, processedResults, mesh, progress);
  } else {
    writeLegacyFiles(options, rules, poissonSystem, processedResults, mesh, files, progress);
  }
}

// The legacy result files begun now, so that their mesh sections are written on the core
// that the assembly and the solve leave free in one process; none for VTU files. (Ranks
// sharing a run keep every core busy: measured at mesh level 9 on two ranks, writing
// ahead there gained nothing.)
void beginLegacyFiles(const RunOptions& options, const Rules& rules, const Mesh& mesh,
                      MadeFolders& made, std::optional<LegacyResultFiles>& files) {
  if (options.format != "vtu") openLegacyFiles(options, rules, mesh, &made, true, files);
}

// The errors are the answer asked for: when they cannot be written, the run failed.
void printErrorNorms(const ErrorNorms& errors, const Mesh& mesh) {
  errors.report(std::cout, mesh);
  if (!std::cout.flush()) throw RunError("cannot write the error norms to standard output");
}

// The stages after the solve: the error norms when asked for, the result files, and the
// summary.
void finishRun(const RunOptions& options, const Rules& rules, const SystemSolve& poissonSystem,
               postProcess& processedResults, const Mesh& mesh, problem2D& example,
               LegacyResultFiles* files, RunProgress& progress, bool filesWritten = false) {
  ErrorNorms errors;
  if (options.errors) errors = errorNormsStage(rules, poissonSystem, mesh, example, progress);
  if (!filesWritten) {
    writeStage(options, rules, poissonSystem, processedResults, mesh, files, progress);
  }
  if (options.errors) printErrorNorms(errors, mesh);
  progress.summary();
}

// The stages after the mesh: the linear system, its solve and the results.
void solveAndWrite(const RunOptions& options, const Rules& rules, const Mesh& mesh,
                   problem2D& example, LinearSolver& solver, bool writeResults,
                   RunProgress& progress) {
  // The other ranks of an MPI run hold the same solution; the first writes it.
  MadeFolders made;  // declared first: a failed run removes its files before its folders
  std::optional<LegacyResultFiles> files;
  if (writeResults) beginLegacyFiles(options, rules, mesh, made, files);
  SystemSolve poissonSystem = linearSystem(rules, mesh, example, progress);
  solveStage(poissonSystem, mesh, solver, options, progress);
  if (!writeResults) return;
  postProcess processedResults = gradientsStage(rules, poissonSystem, mesh, progress);
  finishRun(options, rules, poissonSystem, processedResults, mesh, example,
            files ? &*files : nullptr, progress);
  made.keep();
}

// Whether the run is shared out among the ranks of an MPI launcher: amg on several.
bool distributed(const LinearSolver& solver) {
  return solver.needsMpi() && MpiLauncher::processes() > 1;
}

// Heap below this is not warmed ahead. Rank 0 splits about 100 MB of mesh file per
// 0.3 s, and a rank warms some 60 MB in that time: a shorter wait leaves too little time
// to gain from. (Measured at mesh level 9, 217 MiB per rank on two ranks: the assembly
// took 0.81 to 0.84 s warmed against 0.93 to 1.05 s not.)
constexpr std::size_t smallestWarmedHeap = std::size_t{128} << 20;

// From this size on, the ranks other than 0 begin warming while rank 0 still reads the
// mesh: the reading then takes longer (page faults in other processes slow its own), but
// the assembly gains more (measured at mesh level 11 on two ranks, 4 GiB per rank: warming
// during the reading, read 6.5 s, assembly 11.7 s, whole run 62.8 s; warming after it, 5.1 s,
// 14.6 s and 68.1 s).
constexpr std::size_t warmedWhileReading = std::size_t{512} << 20;

// A rank of a shared run waits while rank 0 reads and splits the mesh alone; it warms
// meanwhile, on the core left idle, the heap that its piece will take: 8 bytes for each
// byte of mesh file shared among the ranks (measured, a piece takes 13 to 18 times that,
// so the warmed heap stays below the rank's peak and adds nothing to it). Called before and
// after the reading (`read`): rank 0, and a rank whose heap is small, begin only after it.
void startWarmingHeap(const RunOptions& options, bool read, std::optional<PageWarmer>& warmer) {
  if (warmer) return;  // begun while rank 0 read
  const std::uintmax_t bytes = 8 * meshFileBytes(options) / static_cast<unsigned>(rankCount());
  if (bytes < smallestWarmedHeap) return;
  if (!read && (thisRank() == 0 || bytes < warmedWhileReading)) return;
  onEveryCore([&] { warmer.emplace(static_cast<std::size_t>(bytes)); });
}

// The stages after the mesh, shared out among the ranks: `mesh` is the whole mesh on rank
// 0, empty on the others. Rank 0 writes the results; a failure of any rank stops all.
void solveAndWriteDistributed(const RunOptions& options, const Rules& rules, const Mesh& mesh,
                              problem2D& example, LinearSolver& solver,
                              std::optional<PageWarmer>& warmer, RunProgress& progress) {
  const ResultPathOf resultPath = [&options](const std::string& folder,
                                             const std::string& extension) {
    return resultFile(options, folder, extension);
  };
  GatheredResults results =
      solveDistributed(options, rules, mesh, example, solver, resultPath, warmer, progress);
  const bool vtuWritten = options.format == "vtu";
  together([&] {
    if (thisRank() != 0) return;
    if (!results.gathered) return progress.summary();
    // The other ranks sleep while rank 0 writes: its formatting threads may take their
    // cores, which a launcher that binds each rank to one core would keep from them.
    useEveryCore();
    finishRun(options, rules, results.system, results.gradients, mesh, example, nullptr, progress,
              vtuWritten);
  });
}

// The run's options for a problem file's mesh: its element kind, which --element and
// --degree, when given, must agree with, and the problem's name for the result files.
RunOptions optionsForDomain(const RunOptions& given, const ProblemFile& file,
                            const DomainMesh& domain) {
  RunOptions options = given;
  const int type = given.elementGiven ? given.elemType : domain.elemType;
  const int degree = given.degreeGiven ? given.elemDegree : domain.elemDegree;
  if (type != domain.elemType || degree != domain.elemDegree) {
    throw RunError("the mesh " + domain.source + " holds " +
                   elementsInWords(domain.elemType, domain.elemDegree) + "; --element " +
                   findElement(type, 1)->shapeWord + " --degree " + std::to_string(degree) +
                   " asks for " + elementsInWords(type, degree) +
                   " (leave them out: the mesh decides)");
  }
  options.elemType = domain.elemType;
  options.elemDegree = domain.elemDegree;
  if (options.resultName.empty()) options.resultName = file.name;
  return options;
}

// The problem file on every rank; its mesh, with its boundary conditions, on the rank
// that reads (all of it in one process, rank 0 of a distributed run). The ranks learn the
// mesh's element kind from the reader.
void runProblemFile(const RunOptions& given, LinearSolver& solver, bool writeResults,
                    RunProgress& progress) {
  auto reading = progress.stage("read problem and mesh");
  const bool shared = distributed(solver);
  const bool reader = !shared || thisRank() == 0;
  ProblemFile file;
  DomainMesh domain;
  std::optional<PageWarmer> warmer;
  if (shared) startWarmingHeap(given, false, warmer);
  together([&] {
    file = readProblemFile(given.problemFile);
    if (reader) onEveryCore([&] { domain = readDomainMesh(file); });
  });
  if (shared) {
    std::vector<int> kind = {domain.elemType, domain.elemDegree};
    broadcastFromFirst(kind);
    domain.elemType = kind[0];
    domain.elemDegree = kind[1];
  }
  RunOptions options;
  problem2D example;
  std::optional<Rules> rules;
  std::vector<std::string> notes;
  together([&] {
    options = optionsForDomain(given, file, domain);
    example = file.problem();
    if (options.errors && !example.hasExactSolution()) {
      throw RunError(file.path +
                     ": --errors needs the exact solution: give exact = \"...\" in "
                     "the problem file");
    }
    rules.emplace(options);
    requireSupportedRules(rules->gaussElem, rules->gaussFace);
    if (reader) applyBoundaryConditions(domain, file, rules->gaussElem, notes);
  });
  const Mesh& mesh = domain.mesh;
  reading.done(count(mesh.nOfNodes, "nodes, ") + count(mesh.nOfElements, "elements, ") +
               count(mesh.nOfDirchletNodes, "value nodes, ") +
               count(mesh.nOfNeumannFaces, "flux faces, ") +
               count(mesh.nOfRobinFaces, "Robin faces"));
  for (const std::string& note : notes) progress.note(note);
  progress.note("the " + example.formulas.name + " problem on " +
                elementsInWords(options.elemType, options.elemDegree) + ", solver " +
                options.solver);
  if (!shared) return solveAndWrite(options, *rules, mesh, example, solver, writeResults, progress);
  startWarmingHeap(given, true, warmer);
  solveAndWriteDistributed(options, *rules, mesh, example, solver, warmer, progress);
}

// Whether both ends of a boundary face lie on one side of the unit square.
bool onSquareSide(const Mesh& mesh, const BoundaryFace& face) {
  const double tolerance = std::min(sideToleranceLimit, mesh.meshSize * sideToleranceFraction);
  for (int axis = 0; axis < 2; ++axis) {
    for (double line : {0.0, 1.0}) {
      if (std::abs(mesh.X(face.start, axis) - line) < tolerance &&
          std::abs(mesh.X(face.end, axis) - line) < tolerance)
        return true;
    }
  }
  return false;
}

// The built-in problems' exact solutions hold on the unit square with its conditions; a
// hole or a cut carries zero flux, which they do not satisfy, so errors against them would
// measure nothing.
void requireSquareForErrors(const RunOptions& options, const Rules& rules, const Mesh& mesh) {
  if (!options.errors) return;
  const MeshFileNames files{options.nodeFile, options.elementFile};
  for (const BoundaryFace& face : findDomainBoundary(mesh, rules.gaussElem, files).faces) {
    if (onSquareSide(mesh, face)) continue;
    std::ostringstream edge;
    edge << "node " << face.start + 1 << " (" << mesh.X(face.start, 0) << ", "
         << mesh.X(face.start, 1) << ") to node " << face.end + 1 << " (" << mesh.X(face.end, 0)
         << ", " << mesh.X(face.end, 1) << ")";
    throw RunError("--errors compares with the exact solution of the " + options.problem +
                   " problem, which holds on the whole unit square, but the mesh has a hole "
                   "or a cut (its boundary edge from " +
                   edge.str() +
                   " lies inside the square): pose the problem on this domain "
                   "with --problem-file and give its exact solution there");
  }
}

// The options with the element kind of the given element file: the file decides where
// --element and --degree are not given, and given, they must agree with it.
RunOptions withElementOfFile(const RunOptions& given) {
  if (given.elementFile.empty()) return given;
  const int perElement = nodesPerElementLine(given.elementFile);
  const ElementKind* fileKind = nullptr;
  for (const ElementKind& kind : elementCatalogue()) {
    if (kind.nOfNodes == perElement) fileKind = &kind;
  }
  if (fileKind == nullptr) return given;  // the file's reader says what is wrong with it
  RunOptions options = given;
  if (!given.elementGiven) options.elemType = fileKind->elementType;
  if (!given.degreeGiven) options.elemDegree = fileKind->elementDegree;
  const ElementKind* asked = findElement(options.elemType, options.elemDegree);
  if (asked != fileKind) {
    throw RunError("the element file " + given.elementFile + " has " + std::to_string(perElement) +
                   " nodes per element (" + fileKind->label + "s); --element " +
                   findElement(options.elemType, 1)->shapeWord + " --degree " +
                   std::to_string(options.elemDegree) + " expects " +
                   (asked != nullptr ? std::to_string(asked->nOfNodes) : std::string("others")) +
                   " (leave them out: the file decides)");
  }
  return options;
}

}  // namespace

void runPoisson(const RunOptions& givenOptions, problem2D& example, LinearSolver& solver,
                bool writeResults, RunProgress& progress) {
  const RunOptions options = withElementOfFile(givenOptions);
  progress.note("the " + example.formulas.name + " problem on " +
                elementsInWords(options.elemType, options.elemDegree) + ", solver " +
                options.solver);
  const Rules rules(options);
  requireSupportedRules(rules.gaussElem, rules.gaussFace);
  if (distributed(solver)) {
    Mesh mesh;
    std::optional<PageWarmer> warmer;
    startWarmingHeap(options, false, warmer);
    // The other ranks sleep while rank 0 reads and checks the mesh on every core.
    together([&] {
      if (thisRank() != 0) return;
      onEveryCore([&] {
        mesh = readMeshStage(options, rules, example, progress);
        requireSquareForErrors(options, rules, mesh);
      });
    });
    startWarmingHeap(options, true, warmer);
    return solveAndWriteDistributed(options, rules, mesh, example, solver, warmer, progress);
  }
  const Mesh mesh = readMeshStage(options, rules, example, progress);
  requireSquareForErrors(options, rules, mesh);
  solveAndWrite(options, rules, mesh, example, solver, writeResults, progress);
}

void runPoisson(const RunOptions& options, LinearSolver& solver, bool writeResults,
                RunProgress& progress) {
  if (!options.problemFile.empty()) return runProblemFile(options, solver, writeResults, progress);
  problem2D example = problem2D::named(options.problem);
  runPoisson(options, example, solver, writeResults, progress);
}

void runPoisson(const RunOptions& options, RunProgress& progress) {
  LinearSolver solver = linearSolverFor(options);
  runPoisson(options, solver, true, progress);
}
