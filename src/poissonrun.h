#pragma once

#include "problem.h"
#include "runoptions.h"
#include "runprogress.h"

/// One whole run: builds the problem, the element and face rules, reads the mesh, forms
/// and solves the linear system, computes the gradients and writes the two result files,
/// reporting each stage to `progress`. Throws RunError on anything that stops the run;
/// a run stopped by bad input writes no result file.
void runPoisson(const RunOptions& options, RunProgress& progress);
/// The same run with the problem data given (not chosen by name).
void runPoisson(const RunOptions& options, problem2D& example, RunProgress& progress);
