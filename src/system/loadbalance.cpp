#include "system/loadbalance.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "common/runerror.h"
#include "mesh/facegeometry.h"
#include "mesh/gausspointgeometry.h"

// The tolerance. The nodal loads of an element (of a face) sum to the element rule's integral of
// -s (the face rule's integral of q_n), since the shape functions sum to one; so with balanced
// data the load sums to the difference of the two rules' errors, not to zero. The error of a rule
// on one element is bounded by the difference between its integral and that of the one-point
// midpoint rule, whose error is of a lower order in the element size and so the larger by far:
// the bound B is that difference in absolute value, summed over the elements and the faces. The
// load is refused when its sum exceeds 2 B plus the rounding of the sum, 1e-10 times the sum of
// the absolute nodal loads. B shrinks like h^2 times the integral of the second derivatives of s
// and q_n: on the shipped level-5 meshes the check lets through an imbalance of at most about
// 1e-3 of the sum of the absolute loads for smooth data, and only rounding for data the rules
// integrate exactly (constant or linear data: B = 0).

namespace {

using Eigen::Index;
using Eigen::MatrixXd;

const double roundingFraction = 1e-10;
const double boundFactor = 2.0;

// The one-point rule at the centre of the reference element of `rule` (exact for degree 1): the
// mean of the rule's points, all of them symmetric, with the sum of its weights, so that the two
// rules agree on constants to the last bit.
GaussQuadrature midpointRule(const GaussQuadrature& rule) {
  GaussQuadrature midpoint = rule;
  midpoint.nOfGauss = 1;
  midpoint.gaussWeights = Eigen::VectorXd::Constant(1, rule.gaussWeights.sum());
  midpoint.gaussPoints = rule.gaussPoints.colwise().mean();
  return midpoint;
}

// sum over the elements of |rule's integral of s - midpoint's integral of s|.
double sourceQuadratureBound(const GaussQuadrature& gaussElem, const ShapeFunctions& shapeFuncElem,
                             const Mesh& mesh, problem2D& example) {
  const GaussQuadrature midpoint = midpointRule(gaussElem);
  GaussPointGeometry geometry(shapeFuncElem, gaussElem.nOfNodes);
  GaussPointGeometry centre(ShapeFunctions(midpoint), gaussElem.nOfNodes);
  double bound = 0.0;
  for (Index iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    geometry.gather(mesh, iElem);
    double integral = 0.0;
    for (Index iGauss = 0; iGauss < gaussElem.nOfGauss; ++iGauss) {
      geometry.pointAndJacobian(iGauss);
      integral +=
          example.sourceTerm(geometry.Xg) * geometry.measure * gaussElem.gaussWeights(iGauss);
    }
    centre.gather(mesh, iElem);
    centre.pointAndJacobian(0);
    bound += std::abs(integral -
                      example.sourceTerm(centre.Xg) * centre.measure * midpoint.gaussWeights(0));
  }
  return bound;
}

// sum over the Neumann faces of |rule's integral of q_n - midpoint's integral of q_n|.
double fluxQuadratureBound(const GaussQuadrature& gaussFace, const ShapeFunctions& shapeFuncFace,
                           const Mesh& mesh, problem2D& example) {
  const GaussQuadrature midpoint = midpointRule(gaussFace);
  const ShapeFunctions centreShape(midpoint);
  FaceGeometry geometry(shapeFuncFace, gaussFace.nOfNodes);
  FaceGeometry centre(centreShape, gaussFace.nOfNodes);
  double bound = 0.0;
  for (Index iFace = 0; iFace < mesh.nOfNeumannFaces; ++iFace) {
    geometry.gather(mesh, iFace);
    double integral = 0.0;
    for (Index iGauss = 0; iGauss < gaussFace.nOfGauss; ++iGauss) {
      geometry.at(iGauss);
      integral += example.neumannNormalFlux(geometry.Xg, geometry.fluxIndex) * geometry.length *
                  gaussFace.gaussWeights(iGauss);
    }
    centre.gather(mesh, iFace);
    centre.at(0);
    bound += std::abs(integral - example.neumannNormalFlux(centre.Xg, centre.fluxIndex) *
                                     centre.length * midpoint.gaussWeights(0));
  }
  return bound;
}

struct LoadSums {
  double source = 0.0;    // sum of F_source: minus the integral of s
  double flux = 0.0;      // sum of F_neumann: the integral of q_n
  double absolute = 0.0;  // sum of the absolute values of both
};

LoadSums loadSums(const SystemSolve& poissonSystem) {
  LoadSums sums;
  for (Eigen::SparseVector<double>::InnerIterator it(poissonSystem.F_source); it; ++it) {
    sums.source += it.value();
    sums.absolute += std::abs(it.value());
  }
  for (Eigen::SparseVector<double>::InnerIterator it(poissonSystem.F_neumann); it; ++it) {
    sums.flux += it.value();
    sums.absolute += std::abs(it.value());
  }
  return sums;
}

}  // namespace

void requireBalancedLoad(const SystemSolve& poissonSystem, const GaussQuadrature& gaussElem,
                         const ShapeFunctions& shapeFuncElem, const GaussQuadrature& gaussFace,
                         const ShapeFunctions& shapeFuncFace, const Mesh& mesh,
                         problem2D& example) {
  const LoadScope scope{mesh.nOfDirchletNodes, mesh.nOfRobinFaces, [](std::vector<double>&) {}};
  requireBalancedLoad(poissonSystem, gaussElem, shapeFuncElem, gaussFace, shapeFuncFace, mesh,
                      example, scope);
}

void requireBalancedLoad(const SystemSolve& poissonSystem, const GaussQuadrature& gaussElem,
                         const ShapeFunctions& shapeFuncElem, const GaussQuadrature& gaussFace,
                         const ShapeFunctions& shapeFuncFace, const Mesh& mesh, problem2D& example,
                         const LoadScope& scope) {
  if (scope.valueNodes != 1 || scope.robinFaces > 0) return;
  const LoadSums mine = loadSums(poissonSystem);
  std::vector<double> totals = {mine.source, mine.flux, mine.absolute};
  scope.sumOverRanks(totals);
  const LoadSums sums{totals[0], totals[1], totals[2]};
  const double imbalance = std::abs(sums.source + sums.flux);
  const double rounding = roundingFraction * sums.absolute;
  if (imbalance <= rounding) return;
  std::vector<double> bounds = {sourceQuadratureBound(gaussElem, shapeFuncElem, mesh, example) +
                                fluxQuadratureBound(gaussFace, shapeFuncFace, mesh, example)};
  scope.sumOverRanks(bounds);
  const double bound = bounds[0];
  if (imbalance <= boundFactor * bound + rounding) return;
  std::ostringstream message;
  message.precision(6);
  message << "the problem's data are not balanced: the source integrates to " << 0.0 - sums.source
          << " over the elements and the normal flux to " << sums.flux
          << " over the Neumann faces; with the value fixed at one node they must be equal, but "
             "they differ by "
          << imbalance << ", more than their quadrature error (at most " << boundFactor * bound
          << ") can explain";
  throw RunError(message.str());
}
