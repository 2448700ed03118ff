#include "mesh/elementcheck.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/shapefunctions.h"
#include "mesh/gausspointgeometry.h"
#include "mesh/jacobianbound.h"

// The determinant is checked at the Gauss points, where the element is integrated, and
// at the nodes: a quadratic element folded near a node can keep a positive determinant
// at every Gauss point while its map turns inside out at the node. The sign at the first
// Gauss point decides the element's orientation; every other point must share it. A
// curved quadratic element is then bounded over its whole area (JacobianBound).

namespace {

// The rule whose points are the element's nodes, for the determinant there.
GaussQuadrature ruleAtNodes(const GaussQuadrature& gaussElem) {
  GaussQuadrature atNodes = gaussElem;
  atNodes.gaussPoints = gaussElem.coordinates;
  atNodes.nOfGauss = gaussElem.nOfNodes;
  return atNodes;
}

std::string number(double value) {
  std::ostringstream text;
  text.precision(6);
  text << value;
  return text.str();
}

// "its Gauss point 3" or "its node 17 (local node 2)", 1-based.
std::string pointName(const Mesh& mesh, int iElem, int p, const GaussQuadrature& gaussElem) {
  if (p < gaussElem.nOfGauss) return "its Gauss point " + std::to_string(p + 1);
  const int local = p - gaussElem.nOfGauss;
  const int node = static_cast<int>(mesh.T(iElem, local));
  return "its node " + std::to_string(node + 1) + " (local node " + std::to_string(local + 1) + ")";
}

// detJ holds the element's determinants at its Gauss points, then at its nodes; the one
// at point p fails. A determinant of -0 is written as 0.
[[noreturn]] void refuse(const Mesh& mesh, int iElem, const GaussQuadrature& gaussElem,
                         const std::vector<double>& detJ, int p, const std::string& where) {
  std::string what = "its Jacobian determinant is " + number(detJ[p] + 0.0) + " at " +
                     pointName(mesh, iElem, p, gaussElem);
  if (std::isfinite(detJ[p]) && detJ[p] != 0.0) {
    what += " but " + number(detJ[0] + 0.0) + " at " + pointName(mesh, iElem, 0, gaussElem);
  }
  throw RunError(where + ":" + std::to_string(iElem + 2) + ": element " +
                 std::to_string(iElem + 1) + " is degenerate: " + what);
}

// The determinants of element iElem at the points of `geometry`, appended to detJ.
void appendDeterminants(const Mesh& mesh, int iElem, int nOfPoints, GaussPointGeometry& geometry,
                        std::vector<double>& detJ) {
  geometry.gather(mesh, iElem);
  for (int p = 0; p < nOfPoints; ++p) {
    geometry.pointAndJacobian(p);
    detJ.push_back(geometry.detJ);
  }
}

}  // namespace

// A curved element whose determinant changes sign between its sample points.
[[noreturn]] void refuseCurved(int iElem, const JacobianBound::Failure& failure, double sign,
                               const std::string& where) {
  const std::string what =
      failure.pointFound
          ? "its Jacobian determinant is " + number(sign * failure.value + 0.0) +
                " at the point (" + number(failure.point.x()) + ", " + number(failure.point.y()) +
                ") of its reference element, between its nodes "
                "and Gauss points"
          : "its Jacobian determinant cannot be shown to keep its sign over the element: its "
            "smallest Bernstein bound is " +
                number(sign * failure.value);
  throw RunError(where + ":" + std::to_string(iElem + 2) + ": element " +
                 std::to_string(iElem + 1) + " is degenerate: " + what);
}

void requireNondegenerateElements(const Mesh& mesh, const GaussQuadrature& gaussElem,
                                  const std::string& where) {
  const ShapeFunctions atGauss(gaussElem), atNode(ruleAtNodes(gaussElem));
  GaussPointGeometry gaussGeometry(atGauss, gaussElem.nOfNodes);
  GaussPointGeometry nodeGeometry(atNode, gaussElem.nOfNodes);
  const JacobianBound bound(gaussElem);
  std::vector<double> detJ;
  for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    detJ.clear();
    appendDeterminants(mesh, iElem, gaussElem.nOfGauss, gaussGeometry, detJ);
    appendDeterminants(mesh, iElem, gaussElem.nOfNodes, nodeGeometry, detJ);
    for (std::size_t p = 0; p < detJ.size(); ++p) {
      const bool flipped = (detJ[p] > 0.0) != (detJ[0] > 0.0);
      if (!std::isfinite(detJ[p]) || detJ[p] == 0.0 || flipped) {
        refuse(mesh, iElem, gaussElem, detJ, static_cast<int>(p), where);
      }
    }
    const double sign = detJ[0] > 0.0 ? 1.0 : -1.0;
    const JacobianBound::Failure curved = bound.check(mesh, iElem, sign);
    if (curved.failed) refuseCurved(iElem, curved, sign, where);
  }
}
