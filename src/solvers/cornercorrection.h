#pragma once

#include <HYPRE.h>
#include <HYPRE_IJ_mv.h>
#include <HYPRE_parcsr_ls.h>
#include <mpi.h>

#include "solvers/cornerspace.h"

/// The BoomerAMG V-cycle that the solver amg uses, on K itself or on the corner problem.
void configureVCycle(HYPRE_Solver amg);

/// A preconditioner for conjugate gradients on the system A of quadratic elements, in two
/// levels: one forward l1 Gauss-Seidel sweep on A, a correction on the corner space
/// (P^T A P solved by one BoomerAMG V-cycle), then one backward sweep, which makes it
/// symmetric, as conjugate gradients need. BoomerAMG on A itself coarsens the quadratic
/// stencil slowly (its first coarse level keeps half of the rows, with more entries per
/// row than A); the corner problem is a quarter of the rows with the linear element's
/// stencil, so the set-up costs far less, and so does each iteration.
///
/// Handed to HYPRE_ParCSRPCGSetPrecond as a solver with `setUp` and `apply`; hypre's errors
/// are left in its error flag for the caller.
class CornerCorrection {
 public:
  /// On the space's P, with `cornerMatrix` its P^T A P (assembled by the caller, as A is,
  /// and kept until this correction is gone).
  CornerCorrection(const CornerSpace& space, HYPRE_ParCSRMatrix cornerMatrix, long long firstRow,
                   long long lastRow, MPI_Comm comm);
  ~CornerCorrection();
  CornerCorrection(const CornerCorrection&) = delete;
  CornerCorrection& operator=(const CornerCorrection&) = delete;

  HYPRE_Solver asSolver() { return reinterpret_cast<HYPRE_Solver>(this); }

  /// Builds the V-cycle of P^T A P and the sweeps' weights.
  static HYPRE_Int setUp(HYPRE_Solver self, HYPRE_ParCSRMatrix A, HYPRE_ParVector b,
                         HYPRE_ParVector x);
  /// x = M b, for the A of setUp.
  static HYPRE_Int apply(HYPRE_Solver self, HYPRE_ParCSRMatrix A, HYPRE_ParVector b,
                         HYPRE_ParVector x);

 private:
  void build(HYPRE_ParCSRMatrix A);
  void precondition(HYPRE_ParCSRMatrix A, HYPRE_ParVector b, HYPRE_ParVector x);

  HYPRE_IJMatrix P_ = nullptr;                 // corners to rows
  HYPRE_ParCSRMatrix cornerMatrix_ = nullptr;  // P^T A P, the caller's
  HYPRE_Solver cornerCycle_ = nullptr;
  double* sweepWeights_ = nullptr;  // the l1 norms of A's rows
  HYPRE_IJVector residual_ = nullptr, work_ = nullptr, spare_ = nullptr;
  HYPRE_IJVector cornerResidual_ = nullptr, cornerCorrection_ = nullptr;
};
