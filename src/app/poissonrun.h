#pragma once

#include <cstdint>

#include "app/runoptions.h"
#include "app/runprogress.h"
#include "mesh/mesh.h"
#include "problem/problem.h"
#include "solvers/linearsolver.h"

/// The solver the options ask for, with their tolerance and iteration cap. Throws RunError
/// when this build lacks it (naming the Debian package), or when a solver that runs in
/// one process was started by an MPI launcher on several.
LinearSolver linearSolverFor(const RunOptions& options);

/// The bytes of the mesh files that the run will read, as far as they can be told before
/// it starts: 0 when they cannot (a missing file, a problem file that does not read).
std::uintmax_t meshFileBytes(const RunOptions& options);

/// The Dirichlet table of the mesh with each fixed value set to the exact solution of
/// `example` at its node: the value fixed at the origin node is u there.
Eigen::MatrixXd dirichletValues(const Mesh& mesh, const problem2D& example);

/// One whole run: builds the element and face rules, reads the mesh, forms the linear
/// system of the problem `example`, solves it with `solver`, computes the gradients and
/// writes the two result files, reporting each stage to `progress`. With `writeResults`
/// false (the ranks of an MPI run but the first) it stops after the solve. Throws RunError
/// on anything that stops the run; a run stopped by bad input writes no result file.
void runPoisson(const RunOptions& options, problem2D& example, LinearSolver& solver,
                bool writeResults, RunProgress& progress);
/// The same with the problem the options name: a problem file (its mesh, element kind,
/// conditions and name), or a built-in problem.
void runPoisson(const RunOptions& options, LinearSolver& solver, bool writeResults,
                RunProgress& progress);
/// The same in one process with the problem and the solver the options name (MPI
/// running, for amg), writing the results.
void runPoisson(const RunOptions& options, RunProgress& progress);
