#pragma once

#include <Eigen/Dense>

/// Determinant and inverse of a 2 x 2 Jacobian by LU factorisation with partial pivoting,
/// operation for operation as Eigen's determinant() and inverse() of a dynamic-size matrix
/// compute them (so bit for bit their values), without the heap storage of the
/// factorisation. Returns the determinant; Jinv receives the inverse.
double determinantAndInverse(const Eigen::Matrix2d& J, Eigen::Matrix2d& Jinv);
