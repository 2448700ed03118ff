#include "postprocess.h"
#include "runerror.h"
// PLACEHOLDER: replaced by the results work.
postProcess postProcess::computeGradients(const GaussQuadrature&, const ShapeFunctions&,
                                          const SystemSolve&, const Mesh&) const {
  throw RunError("gradients not built yet");
}
void postProcess::createVTKfile(const SystemSolve&, const postProcess&, const GaussQuadrature&,
                                const Mesh&) const {}
void postProcess::createDATfile(const SystemSolve&, const postProcess&, const GaussQuadrature&,
                                const Mesh&) const {}
