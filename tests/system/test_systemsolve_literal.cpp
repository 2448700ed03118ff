// The assembly, the Neumann load and the Dirichlet reduction give, bit for bit
// (stored pattern, values, signs of zero), what the plain algorithm gives: element
// matrices accumulated entry by entry with coeffRef into an empty matrix, whole
// sparse rows moved into a row-major intermediate and its columns into K_reduced,
// and the load formed with sparse vector sums. The plain algorithm is written out
// here as the reference; its cost grows far faster than the number of stored
// entries, so it only runs on small meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "element/elementcatalogue.h"
#include "systemsolve_meshes.h"

namespace {

using Eigen::MatrixXd;
using Eigen::SparseMatrix;
using Eigen::SparseVector;
using Eigen::VectorXd;
using testmeshes::Rules;

SystemSolve plainGlobalSystem(const Rules& rules, const Mesh& mesh, problem2D& example) {
  const GaussQuadrature& gaussElem = rules.gaussElem;
  const ShapeFunctions& shapeFuncElem = rules.shapeFuncElem;
  const int nOfNodes = gaussElem.nOfNodes, nsd = gaussElem.nsd;
  SystemSolve poissonSystem;
  poissonSystem.K.resize(mesh.nOfNodes, mesh.nOfNodes);
  poissonSystem.F_source.resize(mesh.nOfNodes);
  VectorXd Te(nOfNodes);
  MatrixXd Xe(nOfNodes, nsd), Xg(1, nsd), dNRef(nsd, nOfNodes), dNx(nsd, nOfNodes), J(nsd, nsd);
  double detJ, mu, s;
  for (int iElem = 0; iElem < mesh.nOfElements; ++iElem) {
    MatrixXd Ke = MatrixXd::Zero(nOfNodes, nOfNodes);
    VectorXd fe = VectorXd::Zero(nOfNodes);
    Te = mesh.T.row(iElem).leftCols(nOfNodes).transpose();
    for (int i = 0; i < nOfNodes; ++i) Xe.row(i) = mesh.X.row(int(Te(i))).leftCols(nsd);
    for (int iGauss = 0; iGauss < gaussElem.nOfGauss; ++iGauss) {
      Xg = shapeFuncElem.N.row(iGauss) * Xe;
      dNRef << shapeFuncElem.Nxi.row(iGauss), shapeFuncElem.Neta.row(iGauss);
      J = dNRef * Xe;
      detJ = J.determinant();
      dNx = J.inverse() * dNRef;
      mu = example.materialProperties(Xg);
      s = example.sourceTerm(Xg);
      MatrixXd Kgp = dNx.transpose() * mu * dNx * detJ * gaussElem.gaussWeights(iGauss);
      VectorXd fgp =
          -shapeFuncElem.N.row(iGauss).transpose() * s * detJ * gaussElem.gaussWeights(iGauss);
      Ke = Ke + Kgp;
      fe = fe + fgp;
    }
    for (int i = 0; i < nOfNodes; ++i) {
      for (int j = 0; j < nOfNodes; ++j) {
        poissonSystem.K.coeffRef(int(Te(i)), int(Te(j))) += Ke(i, j);
      }
      poissonSystem.F_source.coeffRef(int(Te(i))) += fe(i);
    }
  }
  return poissonSystem;
}

void plainApplyNeumann(SystemSolve& poissonSystem, const Rules& rules, const Mesh& mesh,
                       problem2D& example) {
  const GaussQuadrature& gaussFace = rules.gaussFace;
  const ShapeFunctions& shapeFuncFace = rules.shapeFuncFace;
  const int nOfNodes = gaussFace.nOfNodes;
  poissonSystem.F_neumann.resize(mesh.nOfNodes);
  VectorXd Tf(nOfNodes);
  MatrixXd Xf(nOfNodes, gaussFace.nsd + 1), Xg(1, 2), dNRef(1, nOfNodes), J;
  const VectorXd indicesNeumannFlux = mesh.NBC.col(nOfNodes);
  const MatrixXd matTf = mesh.NBC.block(0, 0, mesh.nOfNeumannFaces, nOfNodes);
  for (int iFace = 0; iFace < mesh.nOfNeumannFaces; ++iFace) {
    VectorXd fe = VectorXd::Zero(nOfNodes);
    Tf = matTf.row(iFace).transpose();
    const int indexNeumannFlux = int(indicesNeumannFlux(iFace));
    for (int i = 0; i < nOfNodes; ++i) Xf.row(i) = mesh.X.row(int(Tf(i))).leftCols(2);
    for (int iGauss = 0; iGauss < gaussFace.nOfGauss; ++iGauss) {
      Xg = shapeFuncFace.N.row(iGauss) * Xf;
      dNRef = shapeFuncFace.Nxi.row(iGauss);
      J = dNRef * Xf;
      const double detJ = std::sqrt(J(0, 0) * J(0, 0) + J(0, 1) * J(0, 1));
      const double qn = example.neumannNormalFlux(Xg, indexNeumannFlux);
      VectorXd fgp =
          shapeFuncFace.N.row(iGauss).transpose() * qn * detJ * gaussFace.gaussWeights(iGauss);
      fe = fe + fgp;
    }
    for (int i = 0; i < nOfNodes; ++i) poissonSystem.F_neumann.coeffRef(int(Tf(i))) += fe(i);
  }
}

void plainApplyDirichlet(SystemSolve& poissonSystem, const Mesh& mesh) {
  poissonSystem.F = poissonSystem.F_neumann + poissonSystem.F_source;
  const int nOfFreeNodes = mesh.nOfNodes - mesh.nOfDirchletNodes;
  poissonSystem.F_reduced.resize(nOfFreeNodes);
  poissonSystem.K_reduced.resize(nOfFreeNodes, nOfFreeNodes);
  const VectorXd nodesDirichlet = mesh.DBC.col(0), valueDirichlet = mesh.DBC.col(1);
  const VectorXd allNodes = VectorXd::LinSpaced(mesh.nOfNodes, 0, mesh.nOfNodes - 1);
  SparseMatrix<double, Eigen::RowMajor> K_rows_reduced(nOfFreeNodes, mesh.nOfNodes);
  int m = 0;
  for (int i = 0; i < mesh.nOfNodes; ++i) {
    if ((nodesDirichlet.array() == allNodes(i)).any()) continue;
    K_rows_reduced.row(m) = poissonSystem.K.row(i);
    poissonSystem.F_reduced.coeffRef(m) = poissonSystem.F.coeff(i);
    ++m;
  }
  m = 0;
  for (int i = 0; i < mesh.nOfNodes; ++i) {
    int j = 0;
    while (j < mesh.nOfDirchletNodes && nodesDirichlet(j) != allNodes(i)) ++j;
    if (j == mesh.nOfDirchletNodes) {
      poissonSystem.K_reduced.col(m) = K_rows_reduced.col(i);
      ++m;
    } else {
      poissonSystem.F_reduced = poissonSystem.F_reduced - K_rows_reduced.col(i) * valueDirichlet(j);
    }
  }
}

std::uint64_t bits(double value) {
  std::uint64_t pattern;
  std::memcpy(&pattern, &value, sizeof pattern);
  return pattern;
}

// Every stored entry as "row col bit-pattern", column by column.
std::string storedEntries(const SparseMatrix<double>& matrix) {
  std::ostringstream out;
  out << matrix.rows() << " x " << matrix.cols() << '\n';
  for (int col = 0; col < matrix.outerSize(); ++col) {
    for (SparseMatrix<double>::InnerIterator it(matrix, col); it; ++it) {
      out << it.row() << ' ' << it.col() << ' ' << std::hex << bits(it.value()) << std::dec << '\n';
    }
  }
  return out.str();
}

std::string storedEntries(const SparseVector<double>& vector) {
  std::ostringstream out;
  out << vector.size() << '\n';
  for (SparseVector<double>::InnerIterator it(vector); it; ++it) {
    out << it.index() << ' ' << std::hex << bits(it.value()) << std::dec << '\n';
  }
  return out.str();
}

struct Case {
  const char* label;
  testmeshes::Grid grid;
  std::vector<std::pair<int, double>> dirichlet;  // rows of DBC: (node, value)
};

// Distorted and turned meshes (both pivot orders of the Jacobian's LU, curved
// quadratic edges) with Dirichlet tables of several nodes, values of both signs and
// a negative zero, rows out of node order.
// clang-format off
const Case cases[] = {
    {"straight grid, origin held",          {3, 2, 0.0,  0.0, 1}, {{0, 0.0}}},
    {"distorted grid, three nodes",         {4, 3, 0.2,  0.0, 2}, {{5, 2.5}, {0, -1.25}, {9, -0.0}}},
    {"turned by 100 degrees",               {3, 3, 0.15, 1.745329, 3}, {{7, 0.0}, {2, 3.0}}},
    {"turned by 210 degrees, no Dirichlet", {2, 3, 0.15, 3.665191, 4}, {}},
    {"turned by 300 degrees",               {4, 2, 0.1,  5.235988, 5}, {{11, -0.5}, {3, 1.0}}},
};
// clang-format on

// The model problem's data are constants; the varying problem's conductivity, source and
// flux depend on the physical Gauss point, so they check its coordinates bit for bit too.
const char* const problemNames[] = {"model", "varying"};

TEST(SystemSolveLiteral, AssemblyLoadAndReductionEqualThePlainAlgorithmBitForBit) {
  for (const ElementKind& element : elementCatalogue()) {
    const Rules rules(element);
    for (const Case& c : cases) {
      for (const char* problemName : problemNames) {
        SCOPED_TRACE(std::string(element.label) + ", " + c.label + ", " + problemName);
        Mesh mesh = testmeshes::gridMesh(element, c.grid);
        testmeshes::setDirichlet(mesh, c.dirichlet);
        problem2D example = problem2D::named(problemName);
        SystemSolve fast;
        fast = fast.globalSystem(rules.gaussElem, rules.shapeFuncElem, mesh, example);
        fast = fast.applyNeumann(fast, rules.gaussFace, rules.shapeFuncFace, mesh, example);
        fast = fast.applyDirchlet(fast, mesh);

        SystemSolve plain = plainGlobalSystem(rules, mesh, example);
        plainApplyNeumann(plain, rules, mesh, example);
        plainApplyDirichlet(plain, mesh);

        EXPECT_EQ(storedEntries(fast.K), storedEntries(plain.K));
        EXPECT_EQ(storedEntries(fast.F_source), storedEntries(plain.F_source));
        EXPECT_EQ(storedEntries(fast.F_neumann), storedEntries(plain.F_neumann));
        EXPECT_EQ(storedEntries(fast.F), storedEntries(plain.F));
        EXPECT_EQ(storedEntries(fast.K_reduced), storedEntries(plain.K_reduced));
        EXPECT_EQ(storedEntries(fast.F_reduced), storedEntries(plain.F_reduced));
      }
    }
  }
}

}  // namespace
