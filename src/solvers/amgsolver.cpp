#include "solvers/amgsolver.h"

#include <HYPRE.h>
#include <HYPRE_krylov.h>
#include <HYPRE_parcsr_ls.h>
#include <_hypre_parcsr_mv.h>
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
#include "solvers/mpitypes.h"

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

// hypre's parallel matrix built directly from its arrays, destroyed with its owner.
struct ParMatrix {
  hypre_ParCSRMatrix* matrix = nullptr;
  ParMatrix() = default;
  ParMatrix(const ParMatrix&) = delete;
  ParMatrix& operator=(const ParMatrix&) = delete;
  ~ParMatrix() {
    if (matrix) hypre_ParCSRMatrixDestroy(matrix);
  }
  HYPRE_ParCSRMatrix parcsr() const { return reinterpret_cast<HYPRE_ParCSRMatrix>(matrix); }
};

// The first row of every rank, and the number of rows of the whole system last.
std::vector<long long> rowStartsOfRanks(long long first, long long last, MPI_Comm comm) {
  int ranks = 1;
  MPI_Comm_size(comm, &ranks);
  std::vector<long long> starts(static_cast<std::size_t>(ranks) + 1);
  MPI_Allgather(&first, 1, MPI_LONG_LONG, starts.data(), 1, MPI_LONG_LONG, comm);
  starts[ranks] = last;
  MPI_Bcast(&starts[ranks], 1, MPI_LONG_LONG, ranks - 1, comm);
  return starts;
}

int ownerOf(long long row, const std::vector<long long>& starts) {
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end() - 1, row) -
                          starts.begin()) -
         1;
}

// Sends `out` (grouped by rank, counts[r] items to rank r) and returns what the ranks sent
// to this one, grouped by rank.
template <typename T>
std::vector<T> exchanged(const std::vector<T>& out, const std::vector<int>& counts, MPI_Comm comm) {
  const std::size_t ranks = counts.size();
  std::vector<int> inCounts(ranks), outStarts(ranks, 0), inStarts(ranks, 0);
  MPI_Alltoall(counts.data(), 1, MPI_INT, inCounts.data(), 1, MPI_INT, comm);
  for (std::size_t r = 1; r < ranks; ++r) {
    outStarts[r] = outStarts[r - 1] + counts[r - 1];
    inStarts[r] = inStarts[r - 1] + inCounts[r - 1];
  }
  std::vector<T> in(static_cast<std::size_t>(inStarts[ranks - 1] + inCounts[ranks - 1]));
  MPI_Alltoallv(out.data(), counts.data(), outStarts.data(), mpiTypeOf<T>(), in.data(),
                inCounts.data(), inStarts.data(), mpiTypeOf<T>(), comm);
  return in;
}

// The pieces of rows that other ranks own go to their owners: returns the pieces of this
// rank's rows that the others computed. Only the rows on the borders of the parts travel.
RowPieces exchangeForeignRows(const RowPieces& pieces, long long first, long long last,
                              const std::vector<long long>& starts, MPI_Comm comm) {
  const int ranks = static_cast<int>(starts.size()) - 1;
  std::vector<std::vector<std::size_t>> piecesTo(static_cast<std::size_t>(ranks));
  std::vector<std::size_t> firstEntry(pieces.rows.size() + 1, 0);
  for (std::size_t i = 0; i < pieces.rows.size(); ++i) {
    firstEntry[i + 1] = firstEntry[i] + static_cast<std::size_t>(pieces.sizes[i]);
    const long long row = pieces.rows[i];
    if (row < first || row >= last) piecesTo[ownerOf(row, starts)].push_back(i);
  }
  RowPieces out;
  std::vector<int> rowCounts(static_cast<std::size_t>(ranks), 0);
  std::vector<int> entryCounts(static_cast<std::size_t>(ranks), 0);
  for (int rank = 0; rank < ranks; ++rank) {
    for (const std::size_t i : piecesTo[rank]) {
      out.rows.push_back(pieces.rows[i]);
      out.sizes.push_back(pieces.sizes[i]);
      out.columns.insert(out.columns.end(), pieces.columns.begin() + firstEntry[i],
                         pieces.columns.begin() + firstEntry[i + 1]);
      out.values.insert(out.values.end(), pieces.values.begin() + firstEntry[i],
                        pieces.values.begin() + firstEntry[i + 1]);
      ++rowCounts[rank];
      entryCounts[rank] += pieces.sizes[i];
    }
  }
  RowPieces in;
  in.rows = exchanged(out.rows, rowCounts, comm);
  in.sizes = exchanged(out.sizes, rowCounts, comm);
  in.columns = exchanged(out.columns, entryCounts, comm);
  in.values = exchanged(out.values, entryCounts, comm);
  return in;
}

// Sorts the entries of one row by column and adds those of equal columns; returns how
// many are left, at the front.
std::size_t mergeRow(long long* columns, double* values, std::size_t size) {
  std::vector<std::pair<long long, double>> entries(size);
  for (std::size_t k = 0; k < size; ++k) entries[k] = {columns[k], values[k]};
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < size; ++k) {
    if (kept > 0 && columns[kept - 1] == entries[k].first) {
      values[kept - 1] += entries[k].second;
      continue;
    }
    columns[kept] = entries[k].first;
    values[kept++] = entries[k].second;
  }
  return kept;
}

// Where the entries of each of this rank's rows are. A row of one piece of the rank's own
// (nearly all) is read where that piece lies; a row of several pieces, or of pieces other
// ranks sent (the rows on the borders of the parts), is merged into `border`. The columns of
// one piece are distinct.
class OwnedRows {
 public:
  OwnedRows(const RowPieces& pieces, long long first, long long last, const RowPieces& received)
      : pieces_(pieces),
        first_(first),
        n_(static_cast<std::size_t>(last - first)),
        pieceEntry_(n_, none),
        pieceSize_(n_, 0),
        borderRow_(n_, none) {
    std::vector<char> merged(n_, 0);
    std::size_t entry = 0;
    for (std::size_t i = 0; i < pieces.rows.size(); ++i) {
      if (owned(pieces.rows[i])) {
        const std::size_t r = rowOf(pieces.rows[i]);
        merged[r] = pieceEntry_[r] != none;  // a second piece of its own
        pieceEntry_[r] = entry;
        pieceSize_[r] = static_cast<std::size_t>(pieces.sizes[i]);
      }
      entry += static_cast<std::size_t>(pieces.sizes[i]);
    }
    for (const long long row : received.rows) {
      if (owned(row)) merged[rowOf(row)] = 1;
    }
    gatherBorderRows(merged, received);
  }

  std::size_t size() const { return n_; }

  // Calls visit(column, value) for every entry of row r.
  template <typename Visit>
  void forEachEntry(std::size_t r, Visit visit) const {
    if (borderRow_[r] != none) {
      const std::size_t b = borderRow_[r];
      for (std::size_t k = border_.start[b]; k < border_.start[b] + border_.sizes[b]; ++k) {
        visit(border_.columns[k], border_.values[k]);
      }
      return;
    }
    if (pieceEntry_[r] == none) return;
    const std::size_t from = pieceEntry_[r];
    for (std::size_t k = from; k < from + pieceSize_[r]; ++k)
      visit(pieces_.columns[k], pieces_.values[k]);
  }

 private:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  struct Border {
    std::vector<std::size_t> start, sizes;
    std::vector<long long> columns;
    std::vector<double> values;
  };

  bool owned(long long row) const {
    return row >= first_ && row < first_ + static_cast<long long>(n_);
  }
  std::size_t rowOf(long long row) const { return static_cast<std::size_t>(row - first_); }

  void gatherBorderRows(const std::vector<char>& merged, const RowPieces& received) {
    for (std::size_t r = 0; r < n_; ++r) {
      if (!merged[r]) continue;
      borderRow_[r] = border_.start.size();
      border_.start.push_back(0);
      border_.sizes.push_back(0);
    }
    const auto count = [&](const std::vector<long long>& rows, const std::vector<int>& sizes) {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (owned(rows[i]) && borderRow_[rowOf(rows[i])] != none) {
          border_.sizes[borderRow_[rowOf(rows[i])]] += static_cast<std::size_t>(sizes[i]);
        }
      }
    };
    count(pieces_.rows, pieces_.sizes);
    count(received.rows, received.sizes);
    std::size_t entries = 0;
    for (std::size_t b = 0; b < border_.start.size(); ++b) {
      border_.start[b] = entries;
      entries += border_.sizes[b];
      border_.sizes[b] = 0;
    }
    border_.columns.resize(entries);
    border_.values.resize(entries);
    place(pieces_.rows, pieces_.sizes, pieces_.columns, pieces_.values);
    place(received.rows, received.sizes, received.columns, received.values);
    for (std::size_t b = 0; b < border_.start.size(); ++b) {
      border_.sizes[b] = mergeRow(&border_.columns[border_.start[b]],
                                  &border_.values[border_.start[b]], border_.sizes[b]);
    }
  }

  void place(const std::vector<long long>& rows, const std::vector<int>& sizes,
             const std::vector<long long>& columns, const std::vector<double>& values) {
    std::size_t entry = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::size_t size = static_cast<std::size_t>(sizes[i]);
      if (owned(rows[i]) && borderRow_[rowOf(rows[i])] != none) {
        const std::size_t b = borderRow_[rowOf(rows[i])];
        const std::size_t at = border_.start[b] + border_.sizes[b];
        std::copy_n(columns.begin() + entry, size, border_.columns.begin() + at);
        std::copy_n(values.begin() + entry, size, border_.values.begin() + at);
        border_.sizes[b] += size;
      }
      entry += size;
    }
  }

  const RowPieces& pieces_;
  const long long first_;
  const std::size_t n_;
  std::vector<std::size_t> pieceEntry_;  // per row: its one piece's first entry in pieces_
  std::vector<std::size_t> pieceSize_;   // per row: that piece's number of entries
  std::vector<std::size_t> borderRow_;   // per row: its row in border_, or none
  Border border_;
};

// The owned rows as hypre's parallel matrix: the block of the rank's own columns (each
// row's diagonal entry first, as hypre's smoothers expect; a zero one where the row has
// none) and the block of the others, numbered in increasing global column.
void buildParMatrix(ParMatrix& A, const OwnedRows& owned, long long first, long long last,
                    long long n, MPI_Comm comm) {
  const std::size_t rows = owned.size();
  const auto inBlock = [&](long long column) { return column >= first && column < last; };
  std::vector<long long> outside;
  std::size_t nOfDiag = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    bool hasDiagonal = false;
    owned.forEachEntry(r, [&](long long column, double) {
      if (!inBlock(column)) return outside.push_back(column);
      ++nOfDiag;
      hasDiagonal = hasDiagonal || column == first + static_cast<long long>(r);
    });
    if (!hasDiagonal) ++nOfDiag;
  }
  const std::size_t nOfOffd = outside.size();
  std::sort(outside.begin(), outside.end());
  outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
  HYPRE_BigInt starts[2] = {static_cast<HYPRE_BigInt>(first), static_cast<HYPRE_BigInt>(last)};
  A.matrix =
      hypre_ParCSRMatrixCreate(comm, static_cast<HYPRE_BigInt>(n), static_cast<HYPRE_BigInt>(n),
                               starts, starts, static_cast<HYPRE_Int>(outside.size()),
                               static_cast<HYPRE_Int>(nOfDiag), static_cast<HYPRE_Int>(nOfOffd));
  hypre_ParCSRMatrixInitialize(A.matrix);
  hypre_CSRMatrix* diag = hypre_ParCSRMatrixDiag(A.matrix);
  hypre_CSRMatrix* offd = hypre_ParCSRMatrixOffd(A.matrix);
  HYPRE_Int *diagStart = hypre_CSRMatrixI(diag), *diagColumn = hypre_CSRMatrixJ(diag);
  HYPRE_Int *offdStart = hypre_CSRMatrixI(offd), *offdColumn = hypre_CSRMatrixJ(offd);
  HYPRE_Complex *diagValue = hypre_CSRMatrixData(diag), *offdValue = hypre_CSRMatrixData(offd);
  std::copy(outside.begin(), outside.end(), hypre_ParCSRMatrixColMapOffd(A.matrix));
  HYPRE_Int d = 0, o = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    diagStart[r] = d;
    offdStart[r] = o;
    const long long diagonal = first + static_cast<long long>(r);
    diagColumn[d] = static_cast<HYPRE_Int>(r);
    diagValue[d++] = 0.0;
    owned.forEachEntry(r, [&](long long column, double value) {
      if (column == diagonal) {
        diagValue[diagStart[r]] = value;
      } else if (inBlock(column)) {
        diagColumn[d] = static_cast<HYPRE_Int>(column - first);
        diagValue[d++] = value;
      } else {
        offdColumn[o] = static_cast<HYPRE_Int>(
            std::lower_bound(outside.begin(), outside.end(), column) - outside.begin());
        offdValue[o++] = value;
      }
    });
  }
  diagStart[rows] = d;
  offdStart[rows] = o;
  hypre_ParCSRMatrixSetNumNonzeros(A.matrix);
}

// The pieces of every rank added up into hypre's parallel matrix of a square system, of
// which this rank owns rows first .. last - 1. The rows on the borders of the parts go to
// their owners first; each rank then writes its own rows straight into hypre's arrays,
// with no copy kept by hypre's assembly interface.
void assembleContributions(ParMatrix& A, const RowPieces& pieces, long long first, long long last,
                           MPI_Comm comm) {
  const std::vector<long long> starts = rowStartsOfRanks(first, last, comm);
  const RowPieces received = exchangeForeignRows(pieces, first, last, starts, comm);
  buildParMatrix(A, OwnedRows(pieces, first, last, received), first, last, starts.back(), comm);
  requireNoErrorOnAnyRank("matrix assembly", comm);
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
// system has a corner space (its P^T A P assembled from the pieces the ranks computed, as
// A is), on A x = rhs, x holding the start and then the solution; the iterations in
// `iterations`. Returns the final relative residual.
// Throws RunError when a step fails or the solve does not converge.
double solveWithPcg(HYPRE_ParCSRMatrix A, const Vector& rhs, const Vector& x,
                    const SolverSettings& settings, const CornerSpace& corners, long long firstRow,
                    long long lastRow, MPI_Comm comm, int& iterations) {
  Solvers solvers;
  configurePcg(solvers, settings, comm);
  ParMatrix cornerMatrix;  // outlives the correction that uses it
  std::optional<CornerCorrection> correction;
  if (hasCorners(corners, comm)) {
    assembleContributions(cornerMatrix, corners.product, corners.firstCorner, corners.lastCorner,
                          comm);
    correction.emplace(corners, cornerMatrix.parcsr(), firstRow, lastRow, comm);
    HYPRE_ParCSRPCGSetPrecond(solvers.pcg, CornerCorrection::apply, CornerCorrection::setUp,
                              correction->asSolver());
  } else {
    HYPRE_BoomerAMGCreate(&solvers.amg);
    configureVCycle(solvers.amg);
    HYPRE_ParCSRPCGSetPrecond(solvers.pcg, HYPRE_BoomerAMGSolve, HYPRE_BoomerAMGSetup, solvers.amg);
  }
  requireNoError("solver set-up");
  HYPRE_ParCSRPCGSetup(solvers.pcg, A, rhs.par(), x.par());
  requireNoError("preconditioner set-up");
  HYPRE_ParCSRPCGSolve(solvers.pcg, A, rhs.par(), x.par());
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
  solveWithPcg(A.parcsr(), rhs, x, settings, report.ranks == 1 ? corners : none, rows.first,
               rows.last, comm, report.iterations);
  return gathered(x, rows, n, comm);
}

namespace {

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
  ParMatrix A;
  assembleContributions(A, system.matrix, system.firstRow, system.lastRow, comm);
  Vector rhs, x;
  setBlockVector(rhs, system, system.loadRows, system.loadValues, comm);
  setBlockVector(x, system, {}, {}, comm);
  // hypre holds its own copy now.
  system.matrix = {};
  system.loadRows = {};
  system.loadValues = {};
  double loadNorm = 0.0;
  HYPRE_ParVectorInnerProd(rhs.par(), rhs.par(), &loadNorm);
  // Conjugate gradients cannot measure a residual relative to |b| = 0; x = 0 is exact.
  if (loadNorm == 0.0) return VectorXd::Zero(owned);
  report.relativeResidual = solveWithPcg(A.parcsr(), rhs, x, settings, system.corners,
                                         system.firstRow, system.lastRow, comm, report.iterations);
  VectorXd mine(owned);
  std::vector<HYPRE_BigInt> numbers(owned);
  std::iota(numbers.begin(), numbers.end(), static_cast<HYPRE_BigInt>(system.firstRow));
  HYPRE_IJVectorGetValues(x.ij, owned, numbers.data(), mine.data());
  requireNoErrorOnAnyRank("solution output", comm);
  return mine;
}

bool amgIsBuilt() { return true; }
