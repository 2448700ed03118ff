#include "output/errornorms.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <vector>

#include "element/elementcatalogue.h"
#include "element/gausslegendre.h"
#include "element/shapefunctions.h"
#include "element/trianglerule.h"
#include "mesh/gausspointgeometry.h"

namespace {

using Eigen::Index;

// On each element the error of a degree-p element behaves like a polynomial of degree p + 1
// scaled by h^(p+1), so its square has degree 2p + 2: the rule integrates that leading part
// exactly. On triangles a symmetric rule of degree 2p + 2 (6 points for linear, 12 for
// quadratic elements); on quadrilaterals p + 2 Gauss-Legendre points per direction (degree
// 2p + 3). The element's own rule is one degree short: on the smooth problem it understates the
// L2 error of the quadratic elements by 13 to 16 % however fine the mesh.
GaussQuadrature errorRule(const GaussQuadrature& gaussElem) {
  if (gaussElem.elementType == 1) {
    return symmetricTriangleRule(gaussElem, 2 * gaussElem.elementDegree + 2);
  }
  return gaussLegendreRule(gaussElem, gaussElem.elementDegree + 2);
}

double largestNodalError(const Eigen::VectorXd& U, const Mesh& mesh, const problem2D& example) {
  double largest = 0.0;
  for (Index i = 0; i < mesh.nOfNodes; ++i) {
    const double error = U(i) - example.formulas.exact(mesh.X(i, 0), mesh.X(i, 1)).u;
    largest = std::max(largest, std::abs(error));
  }
  return largest;
}

// Whether a gathered element is the affine image of the reference element: every node lies where
// the affine map through node 0, node 1 and the last vertex puts it, to 1e-12 of the element's
// extent. Its Jacobian is then the same at every point (straight-sided triangles with mid-side
// nodes at the midpoints, parallelograms), so it is computed once, at the first point.
class AffineCheck {
 public:
  explicit AffineCheck(const GaussQuadrature& rule)
      : reference_(rule.coordinates),
        lastVertex_(findElement(rule.elementType, rule.elementDegree)->nOfCorners - 1) {
    referenceEdgesInverse_ = edges(reference_).inverse();
  }

  bool holds(const Eigen::MatrixXd& Xe) const {
    const Eigen::Matrix2d physicalEdges = edges(Xe);
    const Eigen::Matrix2d map = physicalEdges * referenceEdgesInverse_;
    const double tolerance = 1e-12 * physicalEdges.cwiseAbs().maxCoeff();
    for (Index a = 2; a < Xe.rows(); ++a) {
      const Eigen::Vector2d fromReference = (reference_.row(a) - reference_.row(0)).transpose();
      const Eigen::Vector2d mapped = Xe.row(0).transpose() + map * fromReference;
      if ((mapped - Xe.row(a).transpose()).cwiseAbs().maxCoeff() > tolerance) return false;
    }
    return true;
  }

 private:
  // The edges from node 0 to node 1 and to the last vertex, as columns.
  Eigen::Matrix2d edges(const Eigen::MatrixXd& nodes) const {
    Eigen::Matrix2d result;
    result.col(0) = (nodes.row(1) - nodes.row(0)).transpose();
    result.col(1) = (nodes.row(lastVertex_) - nodes.row(0)).transpose();
    return result;
  }

  Eigen::MatrixXd reference_;
  Index lastVertex_;
  Eigen::Matrix2d referenceEdgesInverse_;
};

// The computed solution at the points of one element: the physical point, u_h, grad u_h and
// the point's share of the area; then the exact solution at the same points. The exact
// solution is evaluated in a loop of its own: the call through a function pointer would
// otherwise make the compiler save and restore every value of the arithmetic around it.
struct PointValues {
  explicit PointValues(Index nOfPoints)
      : x(nOfPoints),
        y(nOfPoints),
        uh(nOfPoints),
        uhX(nOfPoints),
        uhY(nOfPoints),
        dArea(nOfPoints),
        exact(nOfPoints) {}
  std::vector<double> x, y, uh, uhX, uhY, dArea;
  std::vector<ExactSolution> exact;
};

void computedAtPoints(GaussPointGeometry& geometry, const GaussQuadrature& rule,
                      const std::vector<double>& Ue, bool affine, PointValues& at) {
  const int n = rule.nOfNodes;
  for (Index g = 0; g < rule.nOfGauss; ++g) {
    if (affine && g > 0) {
      geometry.point(g);  // J, its inverse and |det J| stay those of the first point
    } else {
      geometry.pointAndJacobian(g);
    }
    // u_h and its derivatives with respect to xi and eta; J^-1 turns them into d/dx, d/dy.
    const double* N = geometry.shapeFunctionsAt(g);
    const double* dNRef = geometry.referenceDerivativesAt(g);
    double uh = 0.0, uhXi = 0.0, uhEta = 0.0;
    for (int a = 0; a < n; ++a) {
      uh += N[a] * Ue[a];
      uhXi += dNRef[2 * a] * Ue[a];
      uhEta += dNRef[2 * a + 1] * Ue[a];
    }
    const Eigen::Matrix2d& Jinv = geometry.Jinv;
    at.x[g] = geometry.Xg(0, 0);
    at.y[g] = geometry.Xg(0, 1);
    at.uh[g] = uh;
    at.uhX[g] = Jinv(0, 0) * uhXi + Jinv(0, 1) * uhEta;
    at.uhY[g] = Jinv(1, 0) * uhXi + Jinv(1, 1) * uhEta;
    at.dArea[g] = rule.gaussWeights(g) * geometry.measure;
  }
}

}  // namespace

// Element by element: the computed and the exact solution at the rule's points, then the two
// squared errors weighted by each point's share of the area.
ErrorNorms ErrorNorms::computeErrorNorms(const GaussQuadrature& gaussElem,
                                         const SystemSolve& poissonSystem, const Mesh& mesh,
                                         const problem2D& example) const {
  const GaussQuadrature rule = errorRule(gaussElem);
  const int n = rule.nOfNodes;
  const Index nOfPoints = rule.nOfGauss;
  GaussPointGeometry geometry(ShapeFunctions(rule), n);
  const auto exact = example.formulas.exact;
  std::vector<double> Ue(n);
  PointValues at(nOfPoints);
  const AffineCheck affineCheck(rule);
  double squaredL2 = 0.0, squaredH1 = 0.0;
  for (Index iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    geometry.gather(mesh, iElem);
    for (int a = 0; a < n; ++a) Ue[a] = poissonSystem.U(geometry.Te[a]);
    computedAtPoints(geometry, rule, Ue, affineCheck.holds(geometry.Xe), at);
    for (Index g = 0; g < nOfPoints; ++g) at.exact[g] = exact(at.x[g], at.y[g]);
    double elementL2 = 0.0, elementH1 = 0.0;
    for (Index g = 0; g < nOfPoints; ++g) {
      const double error = at.uh[g] - at.exact[g].u;
      const double errorX = at.uhX[g] - at.exact[g].gradient(0);
      const double errorY = at.uhY[g] - at.exact[g].gradient(1);
      elementL2 += error * error * at.dArea[g];
      elementH1 += (errorX * errorX + errorY * errorY) * at.dArea[g];
    }
    squaredL2 += elementL2;
    squaredH1 += elementH1;
  }
  ErrorNorms norms;
  norms.L2 = std::sqrt(squaredL2);
  norms.H1 = std::sqrt(squaredH1);
  norms.maxNodal = largestNodalError(poissonSystem.U, mesh, example);
  return norms;
}

void ErrorNorms::report(std::ostream& out, const Mesh& mesh) const {
  const auto real = [&out](const char* name, double value) {
    out << name << ' ' << std::scientific << std::setprecision(16) << value << '\n';
  };
  real("mesh_size", mesh.meshSize);
  out << "nodes " << mesh.nOfNodes << '\n';
  out << "elements " << mesh.nOfElements << '\n';
  real("L2_error", L2);
  real("H1_error", H1);
  real("max_nodal_error", maxNodal);
}
