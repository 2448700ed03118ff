#pragma once

#include "element/gaussquadrature.h"

/// The reference triangle of `element` (its codes and nodes) with its Gauss rule replaced by
/// the symmetric rule of the given degree with the fewest points known: 6 points for degree 4,
/// 12 for degree 6, all inside the triangle with positive weights. A collapsed Gauss-Legendre
/// rule of the same degree takes 9 and 16 points. Throws RunError for an element that is not
/// a triangle or another degree.
GaussQuadrature symmetricTriangleRule(const GaussQuadrature& element, int degree);
