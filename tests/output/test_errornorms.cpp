// Error norms against the exact solution: exact integration of known errors, problems every
// element or only the quadratic ones reproduce, the rates at which the errors fall with the
// mesh size for all four elements, and the report's format.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "output/errornorms.h"
#include "solved_problems.h"

namespace {

using solvedproblems::shippedMesh;
using testmeshes::Rules;

const double pi = 3.14159265358979323846;

ErrorNorms normsOf(const ElementKind& element, const SystemSolve& system, const Mesh& mesh,
                   const problem2D& example) {
  const GaussQuadrature gaussElem(2, element.elementType, element.elementDegree);
  const ErrorNorms norms;
  return norms.computeErrorNorms(gaussElem, system, mesh, example);
}

// A solution that is zero everywhere has the exact solution as its error. On the straight
// shipped meshes the quadratic problem's error x^2 and its gradient (2x, 0) are polynomials the
// rules integrate exactly: L2 = (1/5)^(1/2), H1 = (4/3)^(1/2), largest nodal error 1 at x = 1.
TEST(ErrorNorms, IntegrateAPolynomialErrorExactly) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const Mesh mesh = shippedMesh(element, 2);
    SystemSolve zero;
    zero.U = Eigen::VectorXd::Zero(mesh.nOfNodes);
    const ErrorNorms norms = normsOf(element, zero, mesh, problem2D::named("quadratic"));
    EXPECT_NEAR(norms.L2, std::sqrt(0.2), 1e-14);
    EXPECT_NEAR(norms.H1, std::sqrt(4.0 / 3.0), 1e-14);
    EXPECT_EQ(norms.maxNodal, 1.0);
  }
}

// The same for the smooth problem on distorted and turned-into-itself meshes: L2 = 1/2 and
// H1 = pi / 2^(1/2), up to the rule's error on curved elements.
TEST(ErrorNorms, IntegrateASmoothErrorOnDistortedMeshes) {
  for (const ElementKind& element : elementCatalogue()) {
    for (double jitter : {0.0, 0.15}) {
      SCOPED_TRACE(std::string(element.label) + ", jitter " + std::to_string(jitter));
      const Mesh mesh = testmeshes::gridMesh(element.elementType, element.elementDegree,
                                             {16, 16, jitter, 0.0, 7});
      SystemSolve zero;
      zero.U = Eigen::VectorXd::Zero(mesh.nOfNodes);
      const ErrorNorms norms = normsOf(element, zero, mesh, problem2D::named("smooth"));
      EXPECT_NEAR(norms.L2, 0.5, 1e-6);
      EXPECT_NEAR(norms.H1, pi / std::sqrt(2.0), 1e-6);
      EXPECT_EQ(norms.maxNodal, 1.0);  // at the corners
    }
  }
}

// u_h = x at the nodes is u = x itself on any mesh, straight or curved, affine or not: its errors
// vanish only if the Jacobian is taken where it holds, once for an affine element and at every
// point of any other (jittered elements, and elements nearly affine by 1e-9 of their size).
TEST(ErrorNorms, OfTheInterpolatedLinearSolutionVanishOnAnyMesh) {
  for (const ElementKind& element : elementCatalogue()) {
    for (double jitter : {0.0, 1e-9, 0.2}) {
      SCOPED_TRACE(std::string(element.label) + ", jitter " + std::to_string(jitter));
      const Mesh mesh =
          testmeshes::gridMesh(element.elementType, element.elementDegree, {8, 8, jitter, 0.4, 3});
      SystemSolve interpolated;
      interpolated.U = mesh.X.col(0);
      const ErrorNorms norms = normsOf(element, interpolated, mesh, problem2D::named("model"));
      EXPECT_LT(norms.L2, 1e-14);
      EXPECT_LT(norms.H1, 1e-13);
    }
  }
}

// u = x and u = 2 - x (with the value 2 fixed at the origin) are reproduced by every element:
// all three errors are rounding.
TEST(ErrorNorms, OfLinearSolutionsAreAtRoundingLevel) {
  for (const ElementKind& element : elementCatalogue()) {
    for (const char* problem : {"model", "offset"}) {
      for (int level : {1, 3}) {
        SCOPED_TRACE(std::string(element.label) + ", " + problem + ", level " +
                     std::to_string(level));
        const Rules rules(element.elementType, element.elementDegree);
        Mesh mesh = shippedMesh(element, level);
        problem2D example = problem2D::named(problem);
        const SystemSolve system = solvedproblems::solve(rules, mesh, example);
        const ErrorNorms norms = normsOf(element, system, mesh, example);
        EXPECT_LT(norms.L2, 1e-12);
        EXPECT_LT(norms.H1, 1e-12);
        EXPECT_LT(norms.maxNodal, 1e-12);
      }
    }
  }
}

// u = x^2 is reproduced by the quadratic elements (the quadrilaterals here are squares) and not
// by the linear ones.
TEST(ErrorNorms, QuadraticSolutionIsReproducedByQuadraticElementsOnly) {
  for (const ElementKind& element : elementCatalogue()) {
    for (int level : {1, 2, 4}) {
      SCOPED_TRACE(std::string(element.label) + ", level " + std::to_string(level));
      const Rules rules(element.elementType, element.elementDegree);
      Mesh mesh = shippedMesh(element, level);
      problem2D example = problem2D::named("quadratic");
      const SystemSolve system = solvedproblems::solve(rules, mesh, example);
      const ErrorNorms norms = normsOf(element, system, mesh, example);
      if (element.elementDegree == 2) {
        EXPECT_LT(norms.L2, 1e-12);
        EXPECT_LT(norms.H1, 1e-12);
        EXPECT_LT(norms.maxNodal, 1e-12);
      } else {
        EXPECT_GT(norms.L2, 1e-4);
        EXPECT_GT(norms.H1, 1e-2);
      }
    }
  }
}

// The varying problem (conductivity, source and flux all varying with position) on the shipped
// levels 2 to 5: between successive levels the errors fall by 2^rate with the rates of the
// theory, h^(p+1) in L2 and h^p in H1 for elements of degree p. A wrong shape function, weight,
// conductivity or load sign breaks them. With the value fixed at one corner node the L2 error
// carries the pointwise error there; for linear triangles that falls like h^2 log(1/h), and
// their L2 rates sit near 1.82 on these levels.
TEST(ErrorNorms, FallAtTheTheoreticalRatesForAVaryingConductivityAndFlux) {
  for (const ElementKind& element : elementCatalogue()) {
    const Rules rules(element.elementType, element.elementDegree);
    ErrorNorms previous;
    for (int level = 2; level <= 5; ++level) {
      Mesh mesh = shippedMesh(element, level);
      problem2D example = problem2D::named("varying");
      const SystemSolve system = solvedproblems::solve(rules, mesh, example);
      const ErrorNorms norms = normsOf(element, system, mesh, example);
      if (level > 2) {
        SCOPED_TRACE(std::string(element.label) + ", levels " + std::to_string(level - 1) + " to " +
                     std::to_string(level));
        const int p = element.elementDegree;
        EXPECT_NEAR(std::log2(previous.L2 / norms.L2), p + 1.0, 0.2);
        EXPECT_NEAR(std::log2(previous.H1 / norms.H1), p, 0.2);
      }
      previous = norms;
    }
    EXPECT_LT(previous.maxNodal, element.elementDegree == 2 ? 1e-4 : 1e-2) << element.label;
  }
}

TEST(ErrorNorms, ReportOneNameValueLineEachInScientificNotation) {
  Mesh mesh;
  mesh.meshSize = 0.03125;
  mesh.nOfNodes = 4225;
  mesh.nOfElements = 2048;
  ErrorNorms norms;
  norms.L2 = 8.6533887292344131e-06;
  norms.H1 = 0.1;
  norms.maxNodal = 0.0;
  std::ostringstream out;
  norms.report(out, mesh);
  EXPECT_EQ(out.str(),
            "mesh_size 3.1250000000000000e-02\n"
            "nodes 4225\n"
            "elements 2048\n"
            "L2_error 8.6533887292344131e-06\n"
            "H1_error 1.0000000000000001e-01\n"
            "max_nodal_error 0.0000000000000000e+00\n");
}

}  // namespace
