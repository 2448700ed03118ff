#include "element/shapefunctions.h"

#include "element/elementcatalogue.h"

namespace {

using Eigen::ArrayXd;

// The Gauss point coordinates, one entry per point, and the constant vectors the
// formulas are written with; every formula acts on all Gauss points at once.
struct Points {
  ArrayXd xi, eta, zeta;
  ArrayXd one, zero;
};

// Column k of the tables the element's dimension uses receives node k's formulas.
void setNode(ShapeFunctions& s, int k, const ArrayXd& n, const ArrayXd& nxi) {
  s.N.col(k) = n.matrix();
  s.Nxi.col(k) = nxi.matrix();
}

void setNode(ShapeFunctions& s, int k, const ArrayXd& n, const ArrayXd& nxi, const ArrayXd& neta) {
  setNode(s, k, n, nxi);
  s.Neta.col(k) = neta.matrix();
}

void setNode(ShapeFunctions& s, int k, const ArrayXd& n, const ArrayXd& nxi, const ArrayXd& neta,
             const ArrayXd& nzeta) {
  setNode(s, k, n, nxi, neta);
  s.Nzeta.col(k) = nzeta.matrix();
}

// clang-format off

void linearLine(const Points& p, ShapeFunctions& s) {
  const ArrayXd& xi = p.xi;
  const ArrayXd& one = p.one;
  //         node  N                        dN/dxi
  setNode(s, 0,    0.5 * (one - xi),        -0.5 * one);
  setNode(s, 1,    0.5 * (xi + one),         0.5 * one);
}

void quadraticLine(const Points& p, ShapeFunctions& s) {
  const ArrayXd& xi = p.xi;
  const ArrayXd& one = p.one;
  //         node  N                        dN/dxi
  setNode(s, 0,    (0.5 * xi) * (xi - one), xi - 0.5);
  setNode(s, 1,    (one - xi) * (one + xi), -2.0 * xi);
  setNode(s, 2,    (0.5 * xi) * (xi + one), xi + 0.5);
}

void linearQuadrilateral(const Points& p, ShapeFunctions& s) {
  const ArrayXd& xi = p.xi;
  const ArrayXd& eta = p.eta;
  const ArrayXd& one = p.one;
  //         node  N                                  dN/dxi                dN/deta
  setNode(s, 0,    ((one - xi) * (one - eta)) / 4.0,  (eta - one) / 4.0,    (xi - one) / 4.0);
  setNode(s, 1,    ((one + xi) * (one - eta)) / 4.0,  (one - eta) / 4.0,    (-(one + xi)) / 4.0);
  setNode(s, 2,    ((one + xi) * (one + eta)) / 4.0,  (one + eta) / 4.0,    (one + xi) / 4.0);
  setNode(s, 3,    ((one - xi) * (one + eta)) / 4.0,  (-(one + eta)) / 4.0, (one - xi) / 4.0);
}

// The serendipity functions: corners 0-3, then the middles of the sides 1-2, 2-3, 3-4, 4-1.
// Each node gives N, dN/dxi and dN/deta on three lines.
void quadraticQuadrilateral(const Points& p, ShapeFunctions& s) {
  const ArrayXd& xi = p.xi;
  const ArrayXd& eta = p.eta;
  const ArrayXd& one = p.one;
  setNode(s, 0, ((-(one - xi)) * (one - eta) * ((one + xi) + eta)) / 4.0,
                ((-(one - eta)) * ((-2.0 * xi) - eta)) / 4.0,
                ((-(one - xi)) * ((-xi) - 2.0 * eta)) / 4.0);
  setNode(s, 1, ((-(one + xi)) * (one - eta) * ((one - xi) + eta)) / 4.0,
                ((-(one - eta)) * ((-2.0 * xi) + eta)) / 4.0,
                ((-(one + xi)) * (xi - 2.0 * eta)) / 4.0);
  setNode(s, 2, ((-(one + xi)) * (one + eta) * ((one - xi) - eta)) / 4.0,
                ((-(one + eta)) * ((-2.0 * xi) - eta)) / 4.0,
                ((-(one + xi)) * ((-xi) - 2.0 * eta)) / 4.0);
  setNode(s, 3, ((-(one - xi)) * (one + eta) * ((one + xi) - eta)) / 4.0,
                ((-(one + eta)) * ((-2.0 * xi) + eta)) / 4.0,
                ((-(one - xi)) * (xi - 2.0 * eta)) / 4.0);
  setNode(s, 4, ((one - xi) * (one + xi) * (one - eta)) / 2.0,
                (-xi) * (one - eta),
                ((-(one - xi)) * (one + xi)) / 2.0);
  setNode(s, 5, ((one + xi) * (one - eta) * (one + eta)) / 2.0,
                ((one - eta) * (one + eta)) / 2.0,
                (-(one + xi)) * eta);
  setNode(s, 6, ((one - xi) * (one + xi) * (one + eta)) / 2.0,
                (-xi) * (one + eta),
                ((one - xi) * (one + xi)) / 2.0);
  setNode(s, 7, ((one - xi) * (one - eta) * (one + eta)) / 2.0,
                ((-(one - eta)) * (one + eta)) / 2.0,
                (-(one - xi)) * eta);
}

void linearTriangle(const Points& p, ShapeFunctions& s) {
  const ArrayXd& xi = p.xi;
  const ArrayXd& eta = p.eta;
  const ArrayXd& one = p.one;
  const ArrayXd& zero = p.zero;
  //         node  N                  dN/dxi  dN/deta
  setNode(s, 0,    (one - xi) - eta,  -one,   -one);
  setNode(s, 1,    xi,                 one,    zero);
  setNode(s, 2,    eta,                zero,   one);
}

// Vertices 0-2, then the middles of the sides 1-2, 2-3, 3-1.
// Each node gives N, dN/dxi and dN/deta on three lines.
void quadraticTriangle(const Points& p, ShapeFunctions& s) {
  const ArrayXd& xi = p.xi;
  const ArrayXd& eta = p.eta;
  const ArrayXd& one = p.one;
  const ArrayXd& zero = p.zero;
  setNode(s, 0, ((2.0 * (xi + eta)) * (xi + eta) - 3.0 * (xi + eta)) + one,
                (4.0 * eta + 4.0 * xi) - 3.0,
                (4.0 * eta + 4.0 * xi) - 3.0);
  setNode(s, 1, (2.0 * xi) * xi - xi,
                4.0 * xi - 1.0,
                zero);
  setNode(s, 2, (2.0 * eta) * eta - eta,
                zero,
                4.0 * eta - 1.0);
  setNode(s, 3, ((-4.0 * xi) * xi - (4.0 * xi) * eta) + 4.0 * xi,
                (4.0 - 8.0 * xi) - 4.0 * eta,
                -4.0 * xi);
  setNode(s, 4, (4.0 * xi) * eta,
                4.0 * eta,
                4.0 * xi);
  setNode(s, 5, ((-4.0 * eta) * eta - (4.0 * xi) * eta) + 4.0 * eta,
                -4.0 * eta,
                (4.0 - 4.0 * xi) - 8.0 * eta);
}

// Written on the rule's reference tetrahedron, so each function is 1 at its own node.
void linearTetrahedron(const Points& p, ShapeFunctions& s) {
  const ArrayXd& xi = p.xi;
  const ArrayXd& eta = p.eta;
  const ArrayXd& zeta = p.zeta;
  const ArrayXd& one = p.one;
  const ArrayXd& zero = p.zero;
  //         node  N                                       dN/dxi      dN/deta     dN/dzeta
  setNode(s, 0,    (-(((one + xi) + eta) + zeta)) / 2.0,  -0.5 * one, -0.5 * one, -0.5 * one);
  setNode(s, 1,    (one + xi) / 2.0,                        0.5 * one,  zero,       zero);
  setNode(s, 2,    (one + eta) / 2.0,                       zero,       0.5 * one,  zero);
  setNode(s, 3,    (one + zeta) / 2.0,                      zero,       zero,       0.5 * one);
}

// clang-format on

using Filler = void (*)(const Points&, ShapeFunctions&);

// The supported elements by configuration codes; lines do not examine the type.
struct Element {
  int nsd, elemType, elemDegree, nOfNodes;
  Filler fill;
};

const int anyType = -1;

// A plane element: its node count is the catalogue's.
Element plane(int elemType, int elemDegree, Filler fill) {
  return {2, elemType, elemDegree, findElement(elemType, elemDegree)->nOfNodes, fill};
}

// The element of the rule's codes, or null for a configuration without shape functions.
// The table is built at the first call, the plane elements' rows from the catalogue.
const Element* formulasFor(const GaussQuadrature& gauss) {
  // clang-format off
  static const Element elements[] = {
    // nsd  type     degree  nodes  formulas
    {1,     anyType, 1,      2,     linearLine},
    {1,     anyType, 2,      3,     quadraticLine},
    plane(0, 1, linearQuadrilateral),
    plane(0, 2, quadraticQuadrilateral),
    plane(1, 1, linearTriangle),
    plane(1, 2, quadraticTriangle),
    {3,     1,       1,      4,     linearTetrahedron},
  };
  // clang-format on
  for (const Element& e : elements) {
    if (e.nsd == gauss.nsd && (e.elemType == anyType || e.elemType == gauss.elementType) &&
        e.elemDegree == gauss.elementDegree) {
      return &e;
    }
  }
  return nullptr;
}

}  // namespace

ShapeFunctions::ShapeFunctions(const GaussQuadrature& gauss) {
  const int nGauss = gauss.nOfGauss;
  const int nNodes = gauss.nOfNodes;
  const Eigen::MatrixXd& gPoints = gauss.gaussPoints;
  // Derivatives a dimension does not use stay zero, as do the tables of an
  // unsupported configuration.
  N = Eigen::MatrixXd::Zero(nGauss, nNodes);
  Nxi = Eigen::MatrixXd::Zero(nGauss, nNodes);
  Neta = Eigen::MatrixXd::Zero(nGauss, nNodes);
  Nzeta = Eigen::MatrixXd::Zero(nGauss, nNodes);

  const Element* element = formulasFor(gauss);
  if (element == nullptr || element->nOfNodes != nNodes || gPoints.rows() != nGauss ||
      gPoints.cols() != element->nsd) {
    return;
  }
  Points p;
  p.zero = ArrayXd::Zero(nGauss);
  p.one = p.zero + 1.0;
  p.xi = gPoints.col(0).array();
  p.eta = element->nsd >= 2 ? ArrayXd(gPoints.col(1).array()) : p.zero;
  p.zeta = element->nsd >= 3 ? ArrayXd(gPoints.col(2).array()) : p.zero;
  element->fill(p, *this);
}

ShapeFunctions::~ShapeFunctions() {}
