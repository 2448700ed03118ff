#pragma once

#include "element/gaussquadrature.h"

/// The reference element of `element` (its codes and nodes) with its Gauss rule replaced by a
/// Gauss-Legendre rule of n points per direction: n points on a line, n x n on the
/// quadrilateral, and on the triangle the n x n product collapsed onto it (the square's side
/// eta = 1 drawn into the vertex (0, 1)). Exact for polynomials of degree 2n - 1 on lines and
/// quadrilaterals, 2n - 2 on triangles. Throws RunError for an element that is not a line, a
/// quadrilateral or a triangle.
GaussQuadrature gaussLegendreRule(const GaussQuadrature& element, int n);
