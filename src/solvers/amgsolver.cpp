#include "solvers/amgsolver.h"

#include <HYPRE.h>
#include <HYPRE_krylov.h>
#include <HYPRE_parcsr_ls.h>
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "solvers/cornercorrection.h"

namespace {

using Eigen::SparseMatrix;
using Eigen::VectorXd;

// The rows first .. last - 1 of the system that one rank owns.
struct RowBlock {
  int first = 0;
  int last = 0;
  int size() const { return last - first; }
  bool holds(Eigen::Index row) const { return row >= first && row < last; }
};

// Rank `rank` of `ranks` owns the rank-th of `ranks` contiguous blocks of nearly equal size.
RowBlock rowBlockOf(int n, int rank, int ranks) {
  const long long size = n;
  return {static_cast<int>(size * rank / ranks), static_cast<int>(size * (rank + 1) / ranks)};
}

// hypre keeps one error flag for all calls; anything in it but non-convergence (which the
// solve checks through the solver's own status) stops the run.
void requireNoError(const char* call) {
  const HYPRE_Int error = HYPRE_GetError() & ~HYPRE_ERROR_CONV;
  HYPRE_ClearAllErrors();
  if (error == 0) return;
  char description[256] = "";
  HYPRE_DescribeError(error, description);
  throw RunError(std::string("the linear system cannot be solved: hypre's ") + call +
                 " failed: " + description);
}

// The same for a step that each rank takes on its own share: the ranks agree on the
// outcome first, so that a rank whose step failed does not leave the others waiting in
// the next collective step.
void requireNoErrorOnAnyRank(const char* call, MPI_Comm comm) {
  HYPRE_Int error = HYPRE_GetError() & ~HYPRE_ERROR_CONV;
  MPI_Allreduce(MPI_IN_PLACE, &error, 1, MPI_INT, MPI_BOR, comm);
  HYPRE_ClearAllErrors();
  if (error == 0) return;
  char description[256] = "";
  HYPRE_DescribeError(error, description);
  throw RunError(std::string("the linear system cannot be solved: hypre's ") + call +
                 " failed: " + description);
}

// hypre's library state and objects, released when the solve ends, normally or not.
struct HypreLibrary {
  HypreLibrary() { HYPRE_Init(); }
  ~HypreLibrary() { HYPRE_Finalize(); }
};

struct Matrix {
  HYPRE_IJMatrix ij = nullptr;
  ~Matrix() {
    if (ij) HYPRE_IJMatrixDestroy(ij);
  }
  HYPRE_ParCSRMatrix parcsr() const {
    void* object = nullptr;
    HYPRE_IJMatrixGetObject(ij, &object);
    return static_cast<HYPRE_ParCSRMatrix>(object);
  }
};

struct Vector {
  HYPRE_IJVector ij = nullptr;
  ~Vector() {
    if (ij) HYPRE_IJVectorDestroy(ij);
  }
  HYPRE_ParVector par() const {
    void* object = nullptr;
    HYPRE_IJVectorGetObject(ij, &object);
    return static_cast<HYPRE_ParVector>(object);
  }
};

struct Solvers {
  HYPRE_Solver pcg = nullptr;
  HYPRE_Solver amg = nullptr;
  ~Solvers() {
    if (pcg) HYPRE_ParCSRPCGDestroy(pcg);
    if (amg) HYPRE_BoomerAMGDestroy(amg);
  }
};

// The owned rows of K in hypre's parallel matrix. K is symmetric, so row r is read as
// column r of its column-major storage. The entries of each row inside and outside the
// rank's own block of columns are counted first, so hypre stores the rows in place; the
// rows are then passed in pieces, to keep the copies of their indices small.
void setRows(Matrix& A, const SparseMatrix<double>& K, RowBlock rows, MPI_Comm comm) {
  HYPRE_IJMatrixCreate(comm, rows.first, rows.last - 1, rows.first, rows.last - 1, &A.ij);
  HYPRE_IJMatrixSetObjectType(A.ij, HYPRE_PARCSR);
  std::vector<HYPRE_Int> inBlock(rows.size(), 0), outside(rows.size(), 0);
  for (int r = rows.first; r < rows.last; ++r) {
    for (SparseMatrix<double>::InnerIterator it(K, r); it; ++it) {
      ++(rows.holds(it.index()) ? inBlock : outside)[r - rows.first];
    }
  }
  HYPRE_IJMatrixSetDiagOffdSizes(A.ij, inBlock.data(), outside.data());
  HYPRE_IJMatrixInitialize(A.ij);
  const int piece = 1 << 14;
  std::vector<HYPRE_Int> nOfColumns;
  std::vector<HYPRE_BigInt> rowNumbers, columns;
  std::vector<HYPRE_Complex> values;
  for (int start = rows.first; start < rows.last; start += piece) {
    nOfColumns.clear();
    rowNumbers.clear();
    columns.clear();
    values.clear();
    for (int r = start; r < std::min(start + piece, rows.last); ++r) {
      rowNumbers.push_back(r);
      nOfColumns.push_back(inBlock[r - rows.first] + outside[r - rows.first]);
      for (SparseMatrix<double>::InnerIterator it(K, r); it; ++it) {
        columns.push_back(static_cast<HYPRE_BigInt>(it.index()));
        values.push_back(it.value());
      }
    }
    HYPRE_IJMatrixSetValues(A.ij, static_cast<HYPRE_Int>(rowNumbers.size()), nOfColumns.data(),
                            rowNumbers.data(), columns.data(), values.data());
  }
  HYPRE_IJMatrixAssemble(A.ij);
  requireNoError("matrix assembly");
}

std::vector<HYPRE_BigInt> rowNumbersOf(RowBlock rows) {
  std::vector<HYPRE_BigInt> numbers(rows.size());
  std::iota(numbers.begin(), numbers.end(), static_cast<HYPRE_BigInt>(rows.first));
  return numbers;
}

// The owned entries of v in hypre's parallel vector.
void setEntries(Vector& x, const VectorXd& v, RowBlock rows, MPI_Comm comm) {
  HYPRE_IJVectorCreate(comm, rows.first, rows.last - 1, &x.ij);
  HYPRE_IJVectorSetObjectType(x.ij, HYPRE_PARCSR);
  HYPRE_IJVectorInitialize(x.ij);
  const std::vector<HYPRE_BigInt> numbers = rowNumbersOf(rows);
  HYPRE_IJVectorSetValues(x.ij, rows.size(), numbers.data(), v.data() + rows.first);
  HYPRE_IJVectorAssemble(x.ij);
  requireNoError("vector assembly");
}

// Conjugate gradients on the two-norm of the residual, relative to |b|.
void configurePcg(Solvers& solvers, const SolverSettings& settings, MPI_Comm comm) {
  HYPRE_ParCSRPCGCreate(comm, &solvers.pcg);
  HYPRE_ParCSRPCGSetTol(solvers.pcg, settings.tolerance);
  HYPRE_ParCSRPCGSetAbsoluteTol(solvers.pcg, 0.0);
  HYPRE_ParCSRPCGSetMaxIter(solvers.pcg, settings.maxIterations);
  HYPRE_ParCSRPCGSetTwoNorm(solvers.pcg, 1);
  HYPRE_ParCSRPCGSetPrintLevel(solvers.pcg, 0);
  HYPRE_ParCSRPCGSetLogging(solvers.pcg, 1);
}

// Whether the system has a corner space with a corner on some rank (all ranks agree).
bool hasCorners(const CornerSpace& corners, MPI_Comm comm) {
  long long count = corners.lastCorner - corners.firstCorner;
  MPI_Allreduce(MPI_IN_PLACE, &count, 1, MPI_LONG_LONG, MPI_SUM, comm);
  return count > 0;
}

std::string scientific(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", value);
  return text;
}

// The solver's own verdict: its converged flag, which also covers the iteration cap,
// and its final relative residual against the tolerance.
void requireConverged(HYPRE_Solver pcg, const SolverSettings& settings, int& iterations) {
  HYPRE_Int nOfIterations = 0, converged = 0;
  double residual = 0.0;
  HYPRE_ParCSRPCGGetNumIterations(pcg, &nOfIterations);
  HYPRE_ParCSRPCGGetFinalRelativeResidualNorm(pcg, &residual);
  HYPRE_PCGGetConverged(pcg, &converged);
  iterations = nOfIterations;
  if (converged && residual <= settings.tolerance) return;
  throw RunError("the solver amg did not converge: relative residual " + scientific(residual) +
                 " after " + std::to_string(nOfIterations) + " iterations (at most " +
                 std::to_string(settings.maxIterations) + ", tolerance " +
                 scientific(settings.tolerance) + ")");
}

// Conjugate gradients preconditioned by BoomerAMG, or by the corner correction where the
// system has a corner space, on A x = rhs, x holding the start and
// then the solution; the iterations in `iterations`. Returns the final relative residual.
// Throws RunError when a step fails or the solve does not converge.
double solveWithPcg(const Matrix& A, const Vector& rhs, const Vector& x,
                    const SolverSettings& settings, const CornerSpace& corners, long long firstRow,
                    long long lastRow, MPI_Comm comm, int& iterations) {
  Solvers solvers;
  configurePcg(solvers, settings, comm);
  std::optional<CornerCorrection> correction;
  if (hasCorners(corners, comm)) {
    correction.emplace(corners, firstRow, lastRow, comm);
    HYPRE_ParCSRPCGSetPrecond(solvers.pcg, CornerCorrection::apply, CornerCorrection::setUp,
                              correction->asSolver());
  } else {
    HYPRE_BoomerAMGCreate(&solvers.amg);
    configureVCycle(solvers.amg);
    HYPRE_ParCSRPCGSetPrecond(solvers.pcg, HYPRE_BoomerAMGSolve, HYPRE_BoomerAMGSetup, solvers.amg);
  }
  requireNoError("solver set-up");
  HYPRE_ParCSRPCGSetup(solvers.pcg, A.parcsr(), rhs.par(), x.par());
  requireNoError("preconditioner set-up");
  HYPRE_ParCSRPCGSolve(solvers.pcg, A.parcsr(), rhs.par(), x.par());
  requireNoError("conjugate gradients");
  requireConverged(solvers.pcg, settings, iterations);
  double residual = 0.0;
  HYPRE_ParCSRPCGGetFinalRelativeResidualNorm(solvers.pcg, &residual);
  return residual;
}

// The whole solution on every rank, from the blocks the ranks own.
VectorXd gathered(const Vector& x, RowBlock rows, int n, MPI_Comm comm) {
  int ranks = 1;
  MPI_Comm_size(comm, &ranks);
  std::vector<int> counts(ranks), starts(ranks);
  for (int rank = 0; rank < ranks; ++rank) {
    const RowBlock block = rowBlockOf(n, rank, ranks);
    counts[rank] = block.size();
    starts[rank] = block.first;
  }
  VectorXd whole(n);
  const std::vector<HYPRE_BigInt> numbers = rowNumbersOf(rows);
  HYPRE_IJVectorGetValues(x.ij, rows.size(), numbers.data(), whole.data() + rows.first);
  requireNoError("solution output");
  MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, whole.data(), counts.data(), starts.data(),
                 MPI_DOUBLE, comm);
  return whole;
}

}  // namespace

VectorXd solveByAmg(const SparseMatrix<double>& K, const VectorXd& b,
                    const SolverSettings& settings, SolverReport& report,
                    const CornerSpace& corners) {
  int running = 0;
  MPI_Initialized(&running);
  if (!running) throw std::logic_error("the solver amg needs MPI started (MpiSession)");
  const MPI_Comm comm = MPI_COMM_WORLD;
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &report.ranks);
  const int n = static_cast<int>(K.rows());
  // Conjugate gradients cannot measure a residual relative to |b| = 0; x = 0 is exact.
  if (b.squaredNorm() == 0.0) return VectorXd::Zero(n);
  const RowBlock rows = rowBlockOf(n, rank, report.ranks);
  HypreLibrary library;
  Matrix A;
  setRows(A, K, rows, comm);
  Vector rhs, x;
  setEntries(rhs, b, rows, comm);
  setEntries(x, VectorXd::Zero(n), rows, comm);
  // The residual of the whole system is measured by the caller.
  // The corner space given holds the rows of the whole system: it serves one rank only.
  const CornerSpace none;
  solveWithPcg(A, rhs, x, settings, report.ranks == 1 ? corners : none, rows.first, rows.last, comm,
               report.iterations);
  return gathered(x, rows, n, comm);
}

namespace {

// The number of this rank's own contributions to each of its rows: every entry of a row
// inside the rank's part, a first share of a row on its border. hypre reserves that much
// room per row, and widens a border row when the other ranks' entries arrive; without
// it, it grows every row as it fills (40% longer at mesh level 9).
std::vector<HYPRE_Int> ownRowSizes(const DistributedSystem& system) {
  std::vector<HYPRE_Int> sizes(static_cast<std::size_t>(system.lastRow - system.firstRow), 0);
  for (std::size_t r = 0; r < system.rows.size(); ++r) {
    const long long row = system.rows[r];
    if (row >= system.firstRow && row < system.lastRow) {
      sizes[static_cast<std::size_t>(row - system.firstRow)] = system.rowSizes[r];
    }
  }
  return sizes;
}

// The contributions in hypre's matrix, row block after row block; hypre sends the rows
// owned elsewhere to their owners when the matrix is assembled, and adds them there.
void addContributions(Matrix& A, const DistributedSystem& system, MPI_Comm comm) {
  HYPRE_IJMatrixCreate(comm, static_cast<HYPRE_BigInt>(system.firstRow),
                       static_cast<HYPRE_BigInt>(system.lastRow - 1),
                       static_cast<HYPRE_BigInt>(system.firstRow),
                       static_cast<HYPRE_BigInt>(system.lastRow - 1), &A.ij);
  HYPRE_IJMatrixSetObjectType(A.ij, HYPRE_PARCSR);
  HYPRE_IJMatrixSetRowSizes(A.ij, ownRowSizes(system).data());
  HYPRE_IJMatrixInitialize(A.ij);
  const std::size_t piece = 1 << 14;
  std::vector<HYPRE_BigInt> rows, columns;
  std::size_t entry = 0;
  for (std::size_t first = 0; first < system.rows.size(); first += piece) {
    const std::size_t n = std::min(piece, system.rows.size() - first);
    std::size_t entries = 0;
    for (std::size_t r = first; r < first + n; ++r) entries += system.rowSizes[r];
    rows.assign(system.rows.begin() + first, system.rows.begin() + first + n);
    columns.assign(system.columns.begin() + entry, system.columns.begin() + entry + entries);
    HYPRE_IJMatrixAddToValues(A.ij, static_cast<HYPRE_Int>(n),
                              const_cast<HYPRE_Int*>(system.rowSizes.data() + first), rows.data(),
                              columns.data(), system.values.data() + entry);
    entry += entries;
  }
  HYPRE_IJMatrixAssemble(A.ij);
  requireNoErrorOnAnyRank("matrix assembly", comm);
}

// A vector of this rank's block of rows holding `values` at `rows`, zero elsewhere.
void setBlockVector(Vector& v, const DistributedSystem& system, const std::vector<long long>& rows,
                    const std::vector<double>& values, MPI_Comm comm) {
  HYPRE_IJVectorCreate(comm, static_cast<HYPRE_BigInt>(system.firstRow),
                       static_cast<HYPRE_BigInt>(system.lastRow - 1), &v.ij);
  HYPRE_IJVectorSetObjectType(v.ij, HYPRE_PARCSR);
  HYPRE_IJVectorInitialize(v.ij);
  const std::vector<HYPRE_BigInt> numbers(rows.begin(), rows.end());
  HYPRE_IJVectorSetValues(v.ij, static_cast<HYPRE_Int>(numbers.size()), numbers.data(),
                          values.data());
  HYPRE_IJVectorAssemble(v.ij);
  requireNoErrorOnAnyRank("vector assembly", comm);
}

}  // namespace

VectorXd solveDistributedByAmg(DistributedSystem&& system, const SolverSettings& settings,
                               SolverReport& report) {
  const MPI_Comm comm = MPI_COMM_WORLD;
  MPI_Comm_size(comm, &report.ranks);
  const int owned = static_cast<int>(system.lastRow - system.firstRow);
  HypreLibrary library;
  Matrix A;
  addContributions(A, system, comm);
  Vector rhs, x;
  setBlockVector(rhs, system, system.loadRows, system.loadValues, comm);
  setBlockVector(x, system, {}, {}, comm);
  // hypre holds its own copy now.
  system.rows = {};
  system.rowSizes = {};
  system.columns = {};
  system.values = {};
  system.loadRows = {};
  system.loadValues = {};
  double loadNorm = 0.0;
  HYPRE_ParVectorInnerProd(rhs.par(), rhs.par(), &loadNorm);
  // Conjugate gradients cannot measure a residual relative to |b| = 0; x = 0 is exact.
  if (loadNorm == 0.0) return VectorXd::Zero(owned);
  report.relativeResidual = solveWithPcg(A, rhs, x, settings, system.corners, system.firstRow,
                                         system.lastRow, comm, report.iterations);
  VectorXd mine(owned);
  std::vector<HYPRE_BigInt> numbers(owned);
  std::iota(numbers.begin(), numbers.end(), static_cast<HYPRE_BigInt>(system.firstRow));
  HYPRE_IJVectorGetValues(x.ij, owned, numbers.data(), mine.data());
  requireNoErrorOnAnyRank("solution output", comm);
  return mine;
}

bool amgIsBuilt() { return true; }
