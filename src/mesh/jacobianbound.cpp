#include "mesh/jacobianbound.h"

#include <algorithm>
#include <cmath>

#include "element/elementcatalogue.h"
#include "element/shapefunctions.h"

namespace {

using Eigen::MatrixXd;
using Eigen::Vector2d;

// How deep a patch is split (4^8 parts at the most) before an element whose bound stays
// negative without a point of the wrong sign is refused on its bound.
constexpr int maxDepth = 8;

// Relative to the element's extent: how far a mid-side node may lie from the middle of
// its edge for the element to count as straight-sided.
constexpr double straightTolerance = 1e-12;

double bernstein3(int j, double t) {
  static const double binomial[] = {1, 3, 3, 1};
  return binomial[j] * std::pow(t, j) * std::pow(1.0 - t, 3 - j);
}

}  // namespace

JacobianBound::JacobianBound(const GaussQuadrature& gaussElem)
    : rule_(gaussElem),
      triangle_(gaussElem.elementType == 1),
      nOfCorners_(findElement(gaussElem.elementType, gaussElem.elementDegree)->nOfCorners) {
  Eigen::Matrix4d valuesFromCubic;
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) valuesFromCubic(k, j) = bernstein3(j, k / 3.0);
  }
  cubicFromValues_ = valuesFromCubic.inverse();
}

bool JacobianBound::straightSidedElement(const Mesh& mesh, int iElem, int nOfCorners) {
  const int n = static_cast<int>(mesh.T.cols());
  if (n == nOfCorners) return true;
  double extent = 0.0;
  for (int k = 0; k < n; ++k) {
    extent = std::max(extent, mesh.X.row(static_cast<int>(mesh.T(iElem, k))).cwiseAbs().maxCoeff());
  }
  for (int k = 0; k < nOfCorners; ++k) {
    const auto a = mesh.X.row(static_cast<int>(mesh.T(iElem, k)));
    const auto b = mesh.X.row(static_cast<int>(mesh.T(iElem, (k + 1) % nOfCorners)));
    const auto m = mesh.X.row(static_cast<int>(mesh.T(iElem, nOfCorners + k)));
    if ((m - 0.5 * (a + b)).cwiseAbs().maxCoeff() > straightTolerance * std::max(extent, 1.0)) {
      return false;
    }
  }
  return true;
}

JacobianBound::Failure JacobianBound::check(const Mesh& mesh, int iElem, double sign) const {
  Failure failure;
  if (straightSided(mesh, iElem)) return failure;
  const int n = static_cast<int>(mesh.T.cols());
  MatrixXd Xe(n, 2);
  for (int k = 0; k < n; ++k) Xe.row(k) = mesh.X.row(static_cast<int>(mesh.T(iElem, k)));
  const Patch whole =
      triangle_ ? Patch{rule_.coordinates.row(0).transpose(), rule_.coordinates.row(1).transpose(),
                        rule_.coordinates.row(2).transpose()}
                : Patch{Vector2d(-1, -1), Vector2d(1, 1)};
  failure.value = INFINITY;
  failure.failed = !checkPatch(Xe, whole, sign, 0, failure);
  return failure;
}

// True when sign * det J is shown positive on the patch; false with `failure` filled.
bool JacobianBound::checkPatch(const MatrixXd& Xe, const Patch& patch, double sign, int depth,
                               Failure& failure) const {
  const std::vector<Vector2d> points = samplePoints(patch);
  std::vector<double> values;
  for (const Vector2d& point : points) {
    values.push_back(sign * determinant(Xe, point));
    if (!(values.back() > 0.0)) {
      failure = {true, point, values.back(), true};
      return false;
    }
  }
  const double bound = smallestBernsteinCoefficient(values);
  if (bound > 0.0) return true;
  if (depth == maxDepth) {
    failure.failed = true;
    failure.value = std::min(failure.value, bound);
    return false;
  }
  for (const Patch& part : split(patch)) {
    if (!checkPatch(Xe, part, sign, depth + 1, failure)) return false;
  }
  return true;
}

// Triangle: its vertices, then the middles of the edges 0-1, 1-2, 2-0. Square: a 4 x 4
// grid of points at thirds, row after row.
std::vector<Vector2d> JacobianBound::samplePoints(const Patch& patch) const {
  if (triangle_) {
    return {patch[0],
            patch[1],
            patch[2],
            0.5 * (patch[0] + patch[1]),
            0.5 * (patch[1] + patch[2]),
            0.5 * (patch[2] + patch[0])};
  }
  std::vector<Vector2d> points;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      points.emplace_back(patch[0].x() + (patch[1].x() - patch[0].x()) * i / 3.0,
                          patch[0].y() + (patch[1].y() - patch[0].y()) * j / 3.0);
    }
  }
  return points;
}

// The Bernstein coefficients of the polynomial through `values`: of degree 2 on a
// triangle, where a vertex value is its own coefficient and an edge's is twice the middle
// value less the mean of its ends; of degree 3 in each direction on a square.
double JacobianBound::smallestBernsteinCoefficient(const std::vector<double>& values) const {
  if (triangle_) {
    double smallest = std::min({values[0], values[1], values[2]});
    const int ends[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (int e = 0; e < 3; ++e) {
      const double edge = 2.0 * values[3 + e] - 0.5 * (values[ends[e][0]] + values[ends[e][1]]);
      smallest = std::min(smallest, edge);
    }
    return smallest;
  }
  Eigen::Matrix4d V;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) V(i, j) = values[4 * j + i];
  }
  return (cubicFromValues_ * V * cubicFromValues_.transpose()).minCoeff();
}

std::vector<JacobianBound::Patch> JacobianBound::split(const Patch& patch) const {
  if (triangle_) {
    const Vector2d m01 = 0.5 * (patch[0] + patch[1]), m12 = 0.5 * (patch[1] + patch[2]);
    const Vector2d m20 = 0.5 * (patch[2] + patch[0]);
    return {{patch[0], m01, m20}, {m01, patch[1], m12}, {m20, m12, patch[2]}, {m12, m20, m01}};
  }
  const Vector2d low = patch[0], high = patch[1], middle = 0.5 * (low + high);
  return {{low, middle},
          {Vector2d(middle.x(), low.y()), Vector2d(high.x(), middle.y())},
          {Vector2d(low.x(), middle.y()), Vector2d(middle.x(), high.y())},
          {middle, high}};
}

double JacobianBound::determinant(const MatrixXd& Xe, const Vector2d& point) const {
  GaussQuadrature atPoint = rule_;
  atPoint.nOfGauss = 1;
  atPoint.gaussPoints = point.transpose();
  atPoint.gaussWeights = Eigen::VectorXd::Ones(1);
  const ShapeFunctions shape(atPoint);
  Eigen::Matrix2d J;
  J.row(0) = shape.Nxi.row(0) * Xe;
  J.row(1) = shape.Neta.row(0) * Xe;
  return J.determinant();
}
