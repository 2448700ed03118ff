#include "element/gaussquadrature.h"

#include <cmath>
#include <iostream>

namespace {

using Eigen::MatrixXd;

// Gauss-Legendre abscissae and weights, computed in double: 1/sqrt(3) for two
// points, sqrt(3/5) with the weights 5/9 and 8/9 for three points.
const double g2 = 1.0 / std::sqrt(3.0);  // 0.57735026918962584
const double g3 = std::sqrt(0.6);        // 0.7745966692414834
const double w5 = 5.0 / 9.0;             // 0.55555555555555558
const double w8 = 8.0 / 9.0;             // 0.88888888888888884

// Stores a rule given as rows (reference coordinates of the point, weight) and the
// reference coordinates of the element's nodes, one node per row.
void store(GaussQuadrature& q, const MatrixXd& rule, const MatrixXd& nodes) {
  q.nOfGauss = static_cast<int>(rule.rows());
  q.nOfNodes = static_cast<int>(nodes.rows());
  q.gaussPoints = rule.leftCols(rule.cols() - 1);
  q.gaussWeights = rule.rightCols(1);
  q.coordinates = nodes;
}

// clang-format off

void linearLine(GaussQuadrature& q) {
  MatrixXd rule(2, 2);
  //       xi    weight
  rule << -g2,   1.0,
           g2,   1.0;
  MatrixXd nodes(2, 1);
  nodes << -1.0,
            1.0;
  store(q, rule, nodes);
}

void quadraticLine(GaussQuadrature& q) {
  MatrixXd rule(3, 2);
  //       xi    weight
  rule << -g3,   w5,
           0.0,  w8,
           g3,   w5;
  MatrixXd nodes(3, 1);
  nodes << -1.0,
            0.0,
            1.0;
  store(q, rule, nodes);
}

void linearQuadrilateral(GaussQuadrature& q) {
  MatrixXd rule(4, 3);
  //       xi    eta   weight
  rule <<  g2,   g2,   1.0,
           g2,  -g2,   1.0,
          -g2,   g2,   1.0,
          -g2,  -g2,   1.0;
  MatrixXd nodes(4, 2);
  //        xi    eta
  nodes << -1.0, -1.0,
            1.0, -1.0,
            1.0,  1.0,
           -1.0,  1.0;
  store(q, rule, nodes);
}

// The 3 x 3 product rule; the element has no centre node, so 9 points but 8 nodes.
void quadraticQuadrilateral(GaussQuadrature& q) {
  MatrixXd rule(9, 3);
  //       xi    eta   weight
  rule << -g3,  -g3,   w5 * w5,
          -g3,   0.0,  w5 * w8,
          -g3,   g3,   w5 * w5,
           0.0, -g3,   w8 * w5,
           0.0,  0.0,  w8 * w8,
           0.0,  g3,   w8 * w5,
           g3,  -g3,   w5 * w5,
           g3,   0.0,  w5 * w8,
           g3,   g3,   w5 * w5;
  MatrixXd nodes(8, 2);
  //        xi    eta
  nodes << -1.0, -1.0,
            1.0, -1.0,
            1.0,  1.0,
           -1.0,  1.0,
            0.0, -1.0,
            1.0,  0.0,
            0.0,  1.0,
           -1.0,  0.0;
  store(q, rule, nodes);
}

// Degree 3 with a negative centroid weight; the weights sum to 1/2, the area.
void linearTriangle(GaussQuadrature& q) {
  const double third = 1.0 / 3.0;
  MatrixXd rule(4, 3);
  //       xi     eta    weight
  rule <<  third, third, -27.0 / 96.0,
           0.6,   0.2,    25.0 / 96.0,
           0.2,   0.6,    25.0 / 96.0,
           0.2,   0.2,    25.0 / 96.0;
  MatrixXd nodes(3, 2);
  //        xi    eta
  nodes <<  0.0,  0.0,
            1.0,  0.0,
            0.0,  1.0;
  store(q, rule, nodes);
}

// Degree 5, two orbits of three points and the centroid. The constants are
// (6 -+ sqrt(15))/21 and (155 -+ sqrt(15))/2400 truncated to 15 decimals, so the
// weights sum to 0.499999999999998.
void quadraticTriangle(GaussQuadrature& q) {
  const double a  = 0.101286507323456;
  const double b  = 0.470142064105115;
  const double P1 = 0.062969590272413;
  const double P2 = 0.066197076394253;
  const double c  = 1.0 - (a + a);
  const double d  = 1.0 - (b + b);
  const double third = 1.0 / 3.0;
  MatrixXd rule(7, 3);
  //       xi     eta    weight
  rule <<  a,     a,     P1,
           a,     c,     P1,
           c,     a,     P1,
           b,     b,     P2,
           b,     d,     P2,
           d,     b,     P2,
           third, third, 0.1125;
  MatrixXd nodes(6, 2);
  //        xi    eta
  nodes <<  0.0,  0.0,
            1.0,  0.0,
            0.0,  1.0,
            0.5,  0.0,
            0.5,  0.5,
            0.0,  0.5;
  store(q, rule, nodes);
}

// Degree 3 on the tetrahedron (-1,-1,-1), (1,-1,-1), (-1,1,-1), (-1,-1,1): two
// orbits of four points, each the orbit of a point with three equal barycentric
// coordinates; the weights sum to just under 4/3, the volume.
void linearTetrahedron(GaussQuadrature& q) {
  const double t1 = -0.34367339496724;
  const double t2 = -0.96897981509829;
  const double t3 = -0.78390550020314;
  const double t4 =  0.35171650060943;
  const double v1 =  0.18162379004945;
  const double v2 =  0.15170954328388;
  MatrixXd rule(8, 4);
  //       xi    eta   zeta  weight
  rule <<  t1,   t1,   t2,   v1,
           t1,   t2,   t1,   v1,
           t2,   t1,   t1,   v1,
           t1,   t1,   t1,   v1,
           t3,   t3,   t4,   v2,
           t3,   t4,   t3,   v2,
           t4,   t3,   t3,   v2,
           t3,   t3,   t3,   v2;
  MatrixXd nodes(4, 3);
  //        xi    eta   zeta
  nodes << -1.0, -1.0, -1.0,
            1.0, -1.0, -1.0,
           -1.0,  1.0, -1.0,
           -1.0, -1.0,  1.0;
  store(q, rule, nodes);
}

// clang-format on

void report(const char* message) { std::cout << message << std::endl; }

void buildPlane(GaussQuadrature& q) {
  if (q.elementType == 0) {
    if (q.elementDegree == 1) {
      linearQuadrilateral(q);
    } else if (q.elementDegree == 2) {
      quadraticQuadrilateral(q);
    } else {
      report("Only bi-linear and bi-quadratic quadrilaterals available.");
    }
  } else if (q.elementType == 1) {
    if (q.elementDegree == 1) {
      linearTriangle(q);
    } else if (q.elementDegree == 2) {
      quadraticTriangle(q);
    } else {
      report("Only linear and quadratic triangles available.");
    }
  } else {
    report("2D Element type not available, choose 0 for Quads and 1 for TRIs.");
  }
}

void buildSolid(GaussQuadrature& q) {
  if (q.elementType == 0) {
    report("Hexaherdal elements not implemented.");
  } else if (q.elementType == 1) {
    if (q.elementDegree == 1) {
      linearTetrahedron(q);
    } else {
      report("Only linear tetrahedrals available.");
    }
  } else {
    report("3D Element type not available, choose 0 for HEXs and 1 for TETs.");
  }
}

}  // namespace

// The element type is not examined for lines: a face rule depends on the degree alone.
GaussQuadrature::GaussQuadrature(const int& NSD, const int& elemType, const int& elemDegree)
    : nsd(NSD), elementType(elemType), elementDegree(elemDegree) {
  if (NSD == 1) {
    if (elemDegree == 1) {
      linearLine(*this);
    } else if (elemDegree == 2) {
      quadraticLine(*this);
    } else {
      report("Only linear and quadratic 1D elements available.");
    }
  } else if (NSD == 2) {
    buildPlane(*this);
  } else if (NSD == 3) {
    buildSolid(*this);
  } else {
    report("Wrong spatial dimension.");
  }
}

GaussQuadrature::~GaussQuadrature() {}
