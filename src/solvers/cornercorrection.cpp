#include "solvers/cornercorrection.h"

// hypre's own interface for the steps that its public one lacks: the sweeps' weights and
// one relaxation sweep, both as BoomerAMG takes them inside its own cycle.
#include <_hypre_parcsr_ls.h>

#include <vector>

namespace {

HYPRE_IJVector newVector(long long first, long long last, MPI_Comm comm) {
  HYPRE_IJVector v = nullptr;
  HYPRE_IJVectorCreate(comm, static_cast<HYPRE_BigInt>(first), static_cast<HYPRE_BigInt>(last - 1),
                       &v);
  HYPRE_IJVectorSetObjectType(v, HYPRE_PARCSR);
  HYPRE_IJVectorInitialize(v);
  HYPRE_IJVectorAssemble(v);
  return v;
}

HYPRE_ParVector parOf(HYPRE_IJVector v) {
  void* object = nullptr;
  HYPRE_IJVectorGetObject(v, &object);
  return static_cast<HYPRE_ParVector>(object);
}

hypre_ParVector* rawOf(HYPRE_ParVector v) { return reinterpret_cast<hypre_ParVector*>(v); }

hypre_ParCSRMatrix* rawOf(HYPRE_ParCSRMatrix m) { return reinterpret_cast<hypre_ParCSRMatrix*>(m); }

HYPRE_ParCSRMatrix parcsrOf(HYPRE_IJMatrix m) {
  void* object = nullptr;
  HYPRE_IJMatrixGetObject(m, &object);
  return static_cast<HYPRE_ParCSRMatrix>(object);
}

// hypre's codes of the l1 Gauss-Seidel sweeps: forward, and backward.
constexpr HYPRE_Int forwardSweep = 13;
constexpr HYPRE_Int backwardSweep = 14;
// The l1 norms that suit these sweeps, as BoomerAMG computes them for its own.
constexpr HYPRE_Int l1NormsForGaussSeidel = 4;

}  // namespace

// Falgout coarsening with classical interpolation of at most four entries per row, and l1
// Gauss-Seidel smoothing forward on the way down and backward on the way up, so that the
// cycle is symmetric, as conjugate gradients need.
// Strength threshold 0.4, not the usual 0.25: at 0.25 the weak couplings of the 8-node
// quadrilaterals' stencil count as strong, which keeps too many coarse points (operator
// complexity 1.86 against 1.26) and costs more iterations (17 against 13 at mesh level 9).
// Triangles and 4-node quadrilaterals coarsen alike from 0.25 to 0.45 and worse at 0.5;
// 0.4 lies inside the range that suits every element kind.
// At mesh level 9 these settings were faster than HMIS/PMIS coarsening with extended+i
// interpolation, aggressive coarsening, fewer interpolation entries, other smoothers or
// more sweeps or cycles per iteration, and a kept transposed interpolation.
// On 2 ranks the corner correction takes 13 iterations at level 9 against 11 in one
// process: its cycle is weaker where the ranks' corners meet, on its finest level (with ten
// corner cycles per iteration both take 10). CGC coarsening saved no iteration; the coarse
// levels gathered on one rank, W-cycles and symmetric sweeps saved one or two, at a higher
// cost per iteration than they saved.
void configureVCycle(HYPRE_Solver amg) {
  HYPRE_BoomerAMGSetPrintLevel(amg, 0);
  HYPRE_BoomerAMGSetMaxIter(amg, 1);
  HYPRE_BoomerAMGSetTol(amg, 0.0);
  HYPRE_BoomerAMGSetCoarsenType(amg, 6);
  HYPRE_BoomerAMGSetInterpType(amg, 0);
  HYPRE_BoomerAMGSetPMaxElmts(amg, 4);
  HYPRE_BoomerAMGSetStrongThreshold(amg, 0.4);
  HYPRE_BoomerAMGSetCycleRelaxType(amg, forwardSweep, 1);   // down
  HYPRE_BoomerAMGSetCycleRelaxType(amg, backwardSweep, 2);  // up
  HYPRE_BoomerAMGSetCycleRelaxType(amg, 9, 3);              // coarsest: Gaussian elimination
  HYPRE_BoomerAMGSetNumSweeps(amg, 1);
}

CornerCorrection::CornerCorrection(const CornerSpace& space, HYPRE_ParCSRMatrix cornerMatrix,
                                   long long firstRow, long long lastRow, MPI_Comm comm)
    : cornerMatrix_(cornerMatrix) {
  HYPRE_IJMatrixCreate(comm, static_cast<HYPRE_BigInt>(firstRow),
                       static_cast<HYPRE_BigInt>(lastRow - 1),
                       static_cast<HYPRE_BigInt>(space.firstCorner),
                       static_cast<HYPRE_BigInt>(space.lastCorner - 1), &P_);
  HYPRE_IJMatrixSetObjectType(P_, HYPRE_PARCSR);
  std::vector<HYPRE_Int> sizes(space.rowSizes.begin(), space.rowSizes.end());
  HYPRE_IJMatrixSetRowSizes(P_, sizes.data());
  HYPRE_IJMatrixInitialize(P_);
  std::vector<HYPRE_BigInt> rows(sizes.size());
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<HYPRE_BigInt>(firstRow + r);
  const std::vector<HYPRE_BigInt> columns(space.columns.begin(), space.columns.end());
  HYPRE_IJMatrixSetValues(P_, static_cast<HYPRE_Int>(rows.size()), sizes.data(), rows.data(),
                          columns.data(), space.weights.data());
  HYPRE_IJMatrixAssemble(P_);
  residual_ = newVector(firstRow, lastRow, comm);
  work_ = newVector(firstRow, lastRow, comm);
  spare_ = newVector(firstRow, lastRow, comm);
  cornerResidual_ = newVector(space.firstCorner, space.lastCorner, comm);
  cornerCorrection_ = newVector(space.firstCorner, space.lastCorner, comm);
}

CornerCorrection::~CornerCorrection() {
  if (cornerCycle_) HYPRE_BoomerAMGDestroy(cornerCycle_);
  if (sweepWeights_) hypre_TFree(sweepWeights_, HYPRE_MEMORY_HOST);
  for (HYPRE_IJVector v : {residual_, work_, spare_, cornerResidual_, cornerCorrection_}) {
    if (v) HYPRE_IJVectorDestroy(v);
  }
  if (P_) HYPRE_IJMatrixDestroy(P_);
}

HYPRE_Int CornerCorrection::setUp(HYPRE_Solver self, HYPRE_ParCSRMatrix A, HYPRE_ParVector,
                                  HYPRE_ParVector) {
  reinterpret_cast<CornerCorrection*>(self)->build(A);
  return hypre_error_flag;
}

HYPRE_Int CornerCorrection::apply(HYPRE_Solver self, HYPRE_ParCSRMatrix A, HYPRE_ParVector b,
                                  HYPRE_ParVector x) {
  reinterpret_cast<CornerCorrection*>(self)->precondition(A, b, x);
  return hypre_error_flag;
}

void CornerCorrection::build(HYPRE_ParCSRMatrix A) {
  HYPRE_BoomerAMGCreate(&cornerCycle_);
  configureVCycle(cornerCycle_);
  HYPRE_BoomerAMGSetup(cornerCycle_, cornerMatrix_, parOf(cornerResidual_),
                       parOf(cornerCorrection_));
  hypre_ParCSRComputeL1Norms(rawOf(A), l1NormsForGaussSeidel, nullptr, &sweepWeights_);
}

void CornerCorrection::precondition(HYPRE_ParCSRMatrix A, HYPRE_ParVector b, HYPRE_ParVector x) {
  HYPRE_ParVectorSetConstantValues(x, 0.0);
  hypre_BoomerAMGRelax(rawOf(A), rawOf(b), nullptr, forwardSweep, 0, 1.0, 1.0, sweepWeights_,
                       rawOf(x), rawOf(parOf(work_)), rawOf(parOf(spare_)));
  const HYPRE_ParVector r = parOf(residual_);
  HYPRE_ParVectorCopy(b, r);
  HYPRE_ParCSRMatrixMatvec(-1.0, A, x, 1.0, r);
  const HYPRE_ParCSRMatrix P = parcsrOf(P_);
  const HYPRE_ParVector rc = parOf(cornerResidual_), ec = parOf(cornerCorrection_);
  HYPRE_ParCSRMatrixMatvecT(1.0, P, r, 0.0, rc);
  HYPRE_ParVectorSetConstantValues(ec, 0.0);
  HYPRE_BoomerAMGSolve(cornerCycle_, cornerMatrix_, rc, ec);
  HYPRE_ParCSRMatrixMatvec(1.0, P, ec, 1.0, x);
  hypre_BoomerAMGRelax(rawOf(A), rawOf(b), nullptr, backwardSweep, 0, 1.0, 1.0, sweepWeights_,
                       rawOf(x), rawOf(parOf(work_)), rawOf(parOf(spare_)));
}
