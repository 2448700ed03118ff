#include "shapefunctions.h"
// PLACEHOLDER: replaced by the reference-element work.
ShapeFunctions::ShapeFunctions(const GaussQuadrature&) {}
ShapeFunctions::~ShapeFunctions() {}
