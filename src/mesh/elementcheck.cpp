#include "mesh/elementcheck.h"

#include <cmath>
#include <sstream>
#include <string>

#include "common/runerror.h"
#include "element/shapefunctions.h"

// The determinant is checked at the Gauss points, where the element is integrated, and
// at the nodes: a quadratic element folded near a node can keep a positive determinant
// at every Gauss point while its map turns inside out at the node. The sign at the first
// Gauss point decides the element's orientation; every other point must share it.

namespace {

using Eigen::MatrixXd;

// Reference derivatives at the Gauss points, then at the nodes: rows 2p and 2p + 1 hold
// dN/dxi and dN/deta at point p, one column per local node.
MatrixXd referenceDerivatives(const GaussQuadrature& gaussElem) {
  GaussQuadrature atNodes = gaussElem;
  atNodes.gaussPoints = gaussElem.coordinates;
  atNodes.nOfGauss = gaussElem.nOfNodes;
  const ShapeFunctions atGauss(gaussElem), atNode(atNodes);
  const int nOfPoints = gaussElem.nOfGauss + gaussElem.nOfNodes;
  MatrixXd derivatives(2 * nOfPoints, gaussElem.nOfNodes);
  for (int p = 0; p < nOfPoints; ++p) {
    const bool gauss = p < gaussElem.nOfGauss;
    const ShapeFunctions& table = gauss ? atGauss : atNode;
    const int row = gauss ? p : p - gaussElem.nOfGauss;
    derivatives.row(2 * p) = table.Nxi.row(row);
    derivatives.row(2 * p + 1) = table.Neta.row(row);
  }
  return derivatives;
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

[[noreturn]] void refuse(const Mesh& mesh, int iElem, const GaussQuadrature& gaussElem,
                         const Eigen::VectorXd& detJ, int p, const std::string& where) {
  std::string what = "its Jacobian determinant is " + number(detJ(p)) + " at " +
                     pointName(mesh, iElem, p, gaussElem);
  if (std::isfinite(detJ(p)) && detJ(p) != 0.0) {
    what += " but " + number(detJ(0)) + " at " + pointName(mesh, iElem, 0, gaussElem);
  }
  throw RunError(where + ":" + std::to_string(iElem + 2) + ": element " +
                 std::to_string(iElem + 1) + " is degenerate: " + what);
}

}  // namespace

void requireNondegenerateElements(const Mesh& mesh, const GaussQuadrature& gaussElem,
                                  const std::string& where) {
  const MatrixXd derivatives = referenceDerivatives(gaussElem);
  const int nOfPoints = static_cast<int>(derivatives.rows() / 2);
  MatrixXd J(2 * nOfPoints, 2);
  Eigen::VectorXd detJ(nOfPoints);
  for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    J.setZero();  // rows 2p, 2p + 1: the Jacobian at point p, summed node by node
    for (int i = 0; i < gaussElem.nOfNodes; ++i) {
      const int node = static_cast<int>(mesh.T(iElem, i));
      J.col(0) += mesh.X(node, 0) * derivatives.col(i);
      J.col(1) += mesh.X(node, 1) * derivatives.col(i);
    }
    for (int p = 0; p < nOfPoints; ++p) {
      detJ(p) = J(2 * p, 0) * J(2 * p + 1, 1) - J(2 * p, 1) * J(2 * p + 1, 0);
      const bool flipped = (detJ(p) > 0.0) != (detJ(0) > 0.0);
      if (!std::isfinite(detJ(p)) || detJ(p) == 0.0 || flipped) {
        refuse(mesh, iElem, gaussElem, detJ, p, where);
      }
    }
  }
}
