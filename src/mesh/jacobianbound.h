#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "element/gaussquadrature.h"
#include "mesh/mesh.h"

/// Whether the Jacobian determinant of a curved quadratic element keeps its sign over the
/// whole element, not only at the points where it is sampled. det J is a polynomial: of
/// degree 2 on a 6-node triangle, of degree 3 in each coordinate on an 8-node
/// quadrilateral. Its coefficients in the Bernstein basis of a patch of the reference
/// element bound it there from below; where the smallest is not positive the patch is
/// split in four and each part bounded again, until every part is shown positive or a
/// point with a determinant of the wrong sign is found. Elements with straight sides
/// (mid-side nodes at the middles of their edges) need none of this: their determinant
/// is constant or linear, and its sign at the corners decides.
class JacobianBound {
 public:
  explicit JacobianBound(const GaussQuadrature& gaussElem);

  /// Where the determinant of element iElem, multiplied by `sign` (that of its first
  /// Gauss point), fails to be positive.
  struct Failure {
    bool failed = false;
    Eigen::Vector2d point;  ///< a reference point where it is not positive, if one was found
    double value = 0.0;     ///< sign * det J there, or the smallest bound when no point was found
    bool pointFound = false;
  };
  Failure check(const Mesh& mesh, int iElem, double sign) const;

  /// Whether the element's mid-side nodes lie at the middles of its corner-to-corner edges.
  bool straightSided(const Mesh& mesh, int iElem) const {
    return straightSidedElement(mesh, iElem, nOfCorners_);
  }
  /// The same for an element of nOfCorners corners, its mid-side nodes following them.
  static bool straightSidedElement(const Mesh& mesh, int iElem, int nOfCorners);

 private:
  using Patch = std::vector<Eigen::Vector2d>;  // triangle: 3 vertices; square: 2 opposite corners
  bool checkPatch(const Eigen::MatrixXd& Xe, const Patch& patch, double sign, int depth,
                  Failure& failure) const;
  std::vector<Eigen::Vector2d> samplePoints(const Patch& patch) const;
  double smallestBernsteinCoefficient(const std::vector<double>& values) const;
  std::vector<Patch> split(const Patch& patch) const;
  double determinant(const Eigen::MatrixXd& Xe, const Eigen::Vector2d& point) const;

  GaussQuadrature rule_;
  bool triangle_;
  int nOfCorners_;
  Eigen::Matrix4d cubicFromValues_;  // values at t = 0, 1/3, 2/3, 1 to cubic Bernstein coefficients
};
