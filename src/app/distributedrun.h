#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/runoptions.h"
#include "app/runprogress.h"
#include "app/runrules.h"
#include "common/pagewarmer.h"
#include "mesh/mesh.h"
#include "output/postprocess.h"
#include "problem/problem.h"
#include "solvers/linearsolver.h"
#include "system/systemsolve.h"

/// Where the result files of a run go: the path of the file of `extension` in `folder`.
using ResultPathOf =
    std::function<std::string(const std::string& folder, const std::string& extension)>;

/// The solution and the gradients of the whole mesh, in its node and element order.
struct GatheredResults {
  bool gathered = false;  ///< whether rank 0 holds them (it does unless vtu files were written)
  SystemSolve system;     ///< U over the whole mesh
  postProcess gradients;  ///< Ux over the whole mesh; X_gaussPoints is left empty
};

/// The stages after the mesh on every rank of an MPI run of amg: rank 0 splits `wholeMesh`
/// (which only it holds; the others pass an empty mesh) with METIS and sends every rank its
/// piece; each rank assembles its elements and faces into hypre's distributed matrix and
/// load, the solve runs on all ranks, each computes the gradients of its own elements, and
/// the results come back to rank 0 piece by piece. Returns them on rank 0, nothing on the
/// others. With --format vtu every rank writes its piece of the result and rank 0 the
/// .pvtu instead, and nothing is gathered unless the error norms need it. `warmer`, the
/// heap this rank warms while rank 0 reads and splits the mesh, is released once it is split.
/// Throws RunError on the rank that failed and PeerFailure on the others.
GatheredResults solveDistributed(const RunOptions& options, const Rules& rules,
                                 const Mesh& wholeMesh, problem2D& example, LinearSolver& solver,
                                 const ResultPathOf& resultPath, std::optional<PageWarmer>& warmer,
                                 RunProgress& progress);

/// The .vtu file of piece `piece` beside the .pvtu file `pvtuPath`: its name with
/// "_piece<piece>.vtu" in place of ".pvtu".
std::string vtuPiecePath(const std::string& pvtuPath, int piece);

/// Removes the pieces `pieces`, `pieces` + 1, ... beside `pvtuPath`, up to the first that
/// is missing: those of an earlier run on more ranks, which the .pvtu of `pieces` pieces
/// just written no longer names.
void removeStalePieces(const std::string& pvtuPath, int pieces);
