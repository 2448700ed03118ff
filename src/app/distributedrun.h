#pragma once

#include "app/runoptions.h"
#include "app/runprogress.h"
#include "app/runrules.h"
#include "mesh/mesh.h"
#include "output/postprocess.h"
#include "problem/problem.h"
#include "solvers/linearsolver.h"
#include "system/systemsolve.h"

/// The solution and the gradients of the whole mesh, in its node and element order.
struct GatheredResults {
  SystemSolve system;  ///< U over the whole mesh
  postProcess gradients;
};

/// The stages after the mesh on every rank of an MPI run of amg: rank 0 splits `wholeMesh`
/// (which only it holds; the others pass an empty mesh) with METIS and sends every rank its
/// piece; each rank assembles its elements and faces into hypre's distributed matrix and
/// load, the solve runs on all ranks, each computes the gradients of its own elements, and
/// the results come back to rank 0 piece by piece. Returns them on rank 0, nothing on the
/// others. Throws RunError on the rank that failed and PeerFailure on the others.
GatheredResults solveDistributed(const RunOptions& options, const Rules& rules,
                                 const Mesh& wholeMesh, problem2D& example, LinearSolver& solver,
                                 RunProgress& progress);
