#pragma once

#include <Eigen/Dense>
#include <cmath>

/// Determinant and inverse of a 2 x 2 Jacobian by LU factorisation with partial pivoting,
/// operation for operation as Eigen's determinant() and inverse() of a dynamic-size matrix
/// compute them (so bit for bit their values), without the heap storage of the
/// factorisation. Returns the determinant; Jinv receives the inverse.
inline double determinantAndInverse(const Eigen::Matrix2d& J, Eigen::Matrix2d& Jinv) {
  const bool swap = std::abs(J(1, 0)) > std::abs(J(0, 0));
  const double pivot = swap ? J(1, 0) : J(0, 0), pivotRest = swap ? J(1, 1) : J(0, 1);
  const double other = swap ? J(0, 0) : J(1, 0), otherRest = swap ? J(0, 1) : J(1, 1);
  const double multiplier = pivot != 0.0 ? other / pivot : other;
  const double lastPivot = otherRest - multiplier * pivotRest;
  const double pivotReciprocal = 1.0 / pivot, lastPivotReciprocal = 1.0 / lastPivot;
  for (int j = 0; j < 2; ++j) {
    const double y0 = ((j == 0) != swap) ? 1.0 : 0.0;  // column j of the row permutation
    double y1 = ((j == 1) != swap) ? 1.0 : 0.0;
    y1 -= y0 * multiplier;
    Jinv(1, j) = y1 * lastPivotReciprocal;
    Jinv(0, j) = (y0 - Jinv(1, j) * pivotRest) * pivotReciprocal;
  }
  return swap ? -(pivot * lastPivot) : pivot * lastPivot;
}
