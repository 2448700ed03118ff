#include "solvers/cholmodsolver.h"

#include <omp.h>
#include <sys/mman.h>

#include <Eigen/CholmodSupport>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/runerror.h"

namespace {

// CHOLMOD's large blocks (the factor, its update matrices) on transparent huge pages:
// a first touch of fresh memory costs a page fault per page, and with 4 KiB pages the
// faults on a factor of a few hundred MiB take more time than its arithmetic. Small
// blocks stay with malloc.
constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr std::size_t hugeBlockFrom = 4 * hugePage;

void* allocateLarge(std::size_t bytes) {
  if (bytes < hugeBlockFrom) return std::malloc(bytes);
  const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
  void* block = std::aligned_alloc(hugePage, rounded);
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);  // advice only: may be refused
  return block;
}

void* allocateLargeZeroed(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
  void* block = allocateLarge(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

// CHOLMOD's OpenMP loops ask for a fixed team of threads whatever the machine; on a
// small one the team's waiting threads take the cores from the factorisation's BLAS
// calls. The loops run serially while this object lives.
class SerialOpenMP {
 public:
  SerialOpenMP() : levels_(omp_get_max_active_levels()) { omp_set_max_active_levels(0); }
  ~SerialOpenMP() { omp_set_max_active_levels(levels_); }
  SerialOpenMP(const SerialOpenMP&) = delete;
  SerialOpenMP& operator=(const SerialOpenMP&) = delete;

 private:
  int levels_;
};

void useHugePagesForLargeBlocks() {
  SuiteSparse_config.malloc_func = allocateLarge;
  SuiteSparse_config.calloc_func = allocateLargeZeroed;
}

// CHOLMOD's status after a call, in words.
std::string statusText(int status) {
  switch (status) {
    case CHOLMOD_NOT_POSDEF:
      return "the matrix is not positive definite";
    case CHOLMOD_OUT_OF_MEMORY:
      return "out of memory";
    case CHOLMOD_TOO_LARGE:
      return "the factor is too large for its integer indices";
    case CHOLMOD_INVALID:
      return "invalid input";
    default:
      return "status " + std::to_string(status);
  }
}

// CHOLMOD reports its failures in its common object, not through Eigen: a negative
// status is an error; a positive one a warning that, after a factorisation, means
// the factor is incomplete.
void requireOk(const cholmod_common& common, const char* step) {
  if (common.status == CHOLMOD_OK) return;
  throw RunError(std::string("the linear system cannot be solved: CHOLMOD's ") + step +
                 " failed: " + statusText(common.status));
}

}  // namespace

Eigen::VectorXd solveByCholmod(const Eigen::SparseMatrix<double>& K, const Eigen::VectorXd& b,
                               SolverReport& report) {
  useHugePagesForLargeBlocks();
  const SerialOpenMP serial;
  Eigen::CholmodSupernodalLLT<Eigen::SparseMatrix<double>, Eigen::Lower> chol;
  chol.cholmod().print = 0;  // failures are reported as errors of the run, not printed
  chol.analyzePattern(K);
  requireOk(chol.cholmod(), "analysis");
  chol.factorize(K);
  requireOk(chol.cholmod(), "factorisation");
  if (chol.info() != Eigen::Success) {
    throw RunError("the linear system cannot be solved: CHOLMOD's factorisation failed: " +
                   statusText(CHOLMOD_NOT_POSDEF));
  }
  report.factorNonZeros = static_cast<Eigen::Index>(chol.cholmod().lnz);
  Eigen::VectorXd x = chol.solve(b);
  requireOk(chol.cholmod(), "solve");
  if (chol.info() != Eigen::Success) {
    throw RunError("the linear system cannot be solved: CHOLMOD's solve failed");
  }
  return x;
}

bool cholmodIsBuilt() { return true; }
