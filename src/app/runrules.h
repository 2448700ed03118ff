#pragma once

#include "app/runoptions.h"
#include "element/gaussquadrature.h"
#include "element/shapefunctions.h"

/// A run's element rule and shape functions, and those of its faces: the rule one
/// dimension lower, of the same type and degree.
struct Rules {
  explicit Rules(const RunOptions& options)
      : gaussElem(options.spatialDimension, options.elemType, options.elemDegree),
        shapeFuncElem(gaussElem),
        gaussFace(options.spatialDimension - 1, options.elemType, options.elemDegree),
        shapeFuncFace(gaussFace) {}
  GaussQuadrature gaussElem;
  ShapeFunctions shapeFuncElem;
  GaussQuadrature gaussFace;
  ShapeFunctions shapeFuncFace;
};
