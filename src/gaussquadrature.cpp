#include "gaussquadrature.h"
// PLACEHOLDER: replaced by the reference-element work.
GaussQuadrature::GaussQuadrature(const int& NSD, const int& elemType, const int& elemDegree)
    : nsd(NSD), elementType(elemType), elementDegree(elemDegree) {}
GaussQuadrature::~GaussQuadrature() {}
