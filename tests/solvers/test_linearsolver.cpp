// The solvers of the reduced system: every solver reproduces u = x on all four elements,
// the three agree on one system with a rough right-hand side, each checks its own status
// (an iteration cap reached, a factorisation that fails), settings out of range and
// solvers missing from the build are errors, and the report says what the solve did.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "solvers/linearsolver.h"
#include "solvers/mpisession.h"
#include "system/cornerspace.h"
#include "systemsolve_meshes.h"

namespace {

using Eigen::SparseMatrix;
using Eigen::SparseVector;
using Eigen::VectorXd;
using Method = LinearSolver::Method;
using testmeshes::Rules;

// MPI, started for the first test that needs it and finished after the last test.
std::unique_ptr<MpiSession> mpi;

class MpiEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { mpi.reset(); }
};
const auto* const mpiEnvironment = ::testing::AddGlobalTestEnvironment(new MpiEnvironment);

// clang-format off
struct MethodCase {
  Method method;
  const char* name;
  double solutionTolerance;  // of |U - x| on the unit square, u = x
};
const MethodCase methods[] = {
  {Method::ldlt,    "ldlt",    1e-12},
  {Method::cholmod, "cholmod", 1e-12},
  {Method::amg,     "amg",     1e-9},
};
// clang-format on

// A solver of the method, ready to run: MPI started when it needs it.
LinearSolver solverFor(Method method) {
  LinearSolver solver(method);
  if (solver.needsMpi() && LinearSolver::isBuilt(method) && !mpi) {
    mpi = std::make_unique<MpiSession>();
  }
  return solver;
}

// Runs `check` for every solver in this build, with the solver's name as trace.
template <class Check>
void forEachBuiltSolver(Check check) {
  for (const MethodCase& c : methods) {
    SCOPED_TRACE(c.name);
    if (LinearSolver::isBuilt(c.method)) {
      check(c);
    } else {
      std::cout << "solver " << c.name << " is not in this build: not tested\n";
    }
  }
}

SystemSolve reducedSystem(const Rules& rules, const Mesh& mesh) {
  problem2D example;
  SystemSolve system;
  system = system.globalSystem(rules.gaussElem, rules.shapeFuncElem, mesh, example);
  system = system.applyNeumann(system, rules.gaussFace, rules.shapeFuncFace, mesh, example);
  return system.applyDirchlet(system, mesh);
}

SparseVector<double> randomLoad(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  VectorXd b(n);
  for (int i = 0; i < n; ++i) b(i) = value(random);
  return b.sparseView();
}

// |K^-1| of a symmetric positive definite K, by inverse iteration, with 10% to spare.
double inverseNorm(const SparseMatrix<double>& K) {
  Eigen::SimplicialLDLT<SparseMatrix<double>> ldlt(K);
  VectorXd v = VectorXd::Ones(K.rows()).normalized();
  double norm = 0.0;
  for (int step = 0; step < 100; ++step) {
    v = ldlt.solve(v);
    norm = v.norm();
    v /= norm;
  }
  return 1.1 * norm;
}

TEST(LinearSolverChoice, EveryNameReadsBackToItsMethodAndOthersAreRefused) {
  for (const MethodCase& c : methods) {
    EXPECT_EQ(LinearSolver::methodNamed(c.name), c.method);
    EXPECT_STREQ(LinearSolver::nameOf(c.method), c.name);
  }
  for (const char* name : {"", "LDLT", "cg", "amg "}) {
    SCOPED_TRACE(name);
    try {
      LinearSolver::methodNamed(name);
      ADD_FAILURE() << "accepted";
    } catch (const RunError& error) {
      EXPECT_EQ(std::string(error.what()),
                "unknown solver \"" + std::string(name) + "\" (choose ldlt, cholmod or amg)");
    }
  }
  EXPECT_EQ(LinearSolver().method, Method::ldlt);
  EXPECT_EQ(LinearSolver().tolerance, 1e-10);
}

TEST(LinearSolverChoice, SolverMissingFromTheBuildNamesItsDebianPackage) {
  // clang-format off
  const struct { Method method; const char* package; } packages[] = {
    {Method::cholmod, "libsuitesparse-dev"},
    {Method::amg,     "libhypre-dev"},
  };
  // clang-format on
  EXPECT_TRUE(LinearSolver::isBuilt(Method::ldlt));
  for (const auto& c : packages) {
    SCOPED_TRACE(LinearSolver::nameOf(c.method));
    try {
      LinearSolver::requireBuilt(c.method);
      EXPECT_TRUE(LinearSolver::isBuilt(c.method));
    } catch (const RunError& error) {
      EXPECT_FALSE(LinearSolver::isBuilt(c.method));
      EXPECT_NE(std::string(error.what()).find(c.package), std::string::npos) << error.what();
    }
  }
}

TEST(LinearSolve, EverySolverReproducesTheLinearSolutionOnAllFourElements) {
  forEachBuiltSolver([](const MethodCase& c) {
    for (const ElementKind& element : elementCatalogue()) {
      SCOPED_TRACE(element.label);
      const Rules rules(element);
      const Mesh mesh = testmeshes::gridMesh(element, {8, 6, 0.2});
      LinearSolver solver = solverFor(c.method);
      SystemSolve system = reducedSystem(rules, mesh);
      system = system.linearSystemSolve(system, mesh, solver);
      ASSERT_EQ(system.U.size(), mesh.nOfNodes);
      EXPECT_LT((system.U - mesh.X.col(0)).cwiseAbs().maxCoeff(), c.solutionTolerance);
      EXPECT_EQ(system.U(0), 0.0);  // the Dirichlet node keeps its value exactly
      EXPECT_LE(solver.report.relativeResidual, solver.tolerance);
    }
  });
}

TEST(LinearSolve, AllSolversAgreeOnOneSystemWithinTheIterativeTolerance) {
  const Rules rules(1, 2);
  const Mesh mesh = testmeshes::gridMesh(1, 2, {24, 24, 0.15});
  const SystemSolve system = reducedSystem(rules, mesh);
  const SparseVector<double> b = randomLoad(static_cast<int>(system.K_reduced.rows()), 7);
  LinearSolver reference(Method::ldlt);
  const VectorXd expected = reference.solve(system.K_reduced, b);
  // A solution x with |b - K x| <= tolerance |b| lies within |K^-1| tolerance |b| of the
  // exact one, and so does the reference, to rounding.
  const double bound = 2 * inverseNorm(system.K_reduced) * reference.tolerance * VectorXd(b).norm();
  forEachBuiltSolver([&](const MethodCase& c) {
    LinearSolver solver = solverFor(c.method);
    const VectorXd x = solver.solve(system.K_reduced, b);
    EXPECT_LE((x - expected).norm(), bound);
    EXPECT_LE(solver.report.relativeResidual, solver.tolerance);
  });
}

// amg on quadratic elements corrects on the corner space; on a rough load it agrees with
// ldlt as closely as on K alone, within the iterations of a multigrid method.
TEST(LinearSolve, AmgWithTheCornerSpaceAgreesWithLdltOnQuadraticElements) {
  if (!LinearSolver::isBuilt(Method::amg)) GTEST_SKIP() << "amg is not in this build";
  for (const int elemType : {0, 1}) {
    SCOPED_TRACE(elemType == 0 ? "8-node quadrilaterals" : "6-node triangles");
    const Rules rules(elemType, 2);
    const Mesh mesh = testmeshes::gridMesh(elemType, 2, {20, 16, 0.15});
    const SystemSolve system = reducedSystem(rules, mesh);
    const SparseVector<double> b = randomLoad(static_cast<int>(system.K_reduced.rows()), 11);
    LinearSolver reference(Method::ldlt);
    const VectorXd expected = reference.solve(system.K_reduced, b);
    const double bound =
        2 * inverseNorm(system.K_reduced) * reference.tolerance * VectorXd(b).norm();
    LinearSolver solver = solverFor(Method::amg);
    std::vector<long long> rowOf(static_cast<std::size_t>(mesh.nOfNodes));
    for (int node = 0, row = 0; node < mesh.nOfNodes; ++node) rowOf[node] = node == 0 ? -1 : row++;
    solver.corners = wholeCornerSpace(mesh, system.K, rowOf);
    ASSERT_GT(solver.corners.lastCorner, 0);
    const VectorXd x = solver.solve(system.K_reduced, b);
    EXPECT_LE((x - expected).norm(), bound);
    EXPECT_LE(solver.report.relativeResidual, solver.tolerance);
    EXPECT_LT(solver.report.iterations, 25);
  }
}

TEST(LinearSolve, ReportSaysWhatTheSolveDid) {
  const Rules rules(0, 2);
  const Mesh mesh = testmeshes::gridMesh(0, 2, {10, 10, 0.1});
  const SystemSolve system = reducedSystem(rules, mesh);
  const double n = static_cast<double>(system.K_reduced.rows());
  forEachBuiltSolver([&](const MethodCase& c) {
    LinearSolver solver = solverFor(c.method);
    solver.solve(system.K_reduced, system.F_reduced);
    EXPECT_EQ(solver.report.ranks, c.method == Method::amg ? mpi->ranks() : 1);
    if (c.method == Method::amg) {
      EXPECT_GT(solver.report.iterations, 1);
      EXPECT_LT(solver.report.iterations, 50);
      EXPECT_EQ(solver.report.factorNonZeros, 0);
    } else {
      // A factor holds at least the lower triangle of K and at most a full triangle.
      EXPECT_EQ(solver.report.iterations, 0);
      EXPECT_GE(double(solver.report.factorNonZeros), (system.K_reduced.nonZeros() + n) / 2);
      EXPECT_LE(double(solver.report.factorNonZeros), n * (n + 1) / 2);
    }
    EXPECT_GT(solver.report.relativeResidual, 0.0);
  });
}

TEST(LinearSolve, IterationCapReachedIsAnErrorNamingTheResidual) {
  if (!LinearSolver::isBuilt(Method::amg)) GTEST_SKIP() << "amg is not in this build";
  const Rules rules(1, 1);
  const Mesh mesh = testmeshes::gridMesh(1, 1, {16, 16, 0.2});
  SystemSolve system = reducedSystem(rules, mesh);
  for (int cap : {1, 2}) {
    SCOPED_TRACE(cap);
    LinearSolver solver = solverFor(Method::amg);
    solver.maxIterations = cap;
    try {
      system = system.linearSystemSolve(system, mesh, solver);
      ADD_FAILURE() << "solved in " << solver.report.iterations << " iterations";
    } catch (const RunError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("the solver amg did not converge: relative residual ", 0), 0u)
          << message;
      EXPECT_NE(message.find(" after " + std::to_string(cap) + " iterations (at most " +
                             std::to_string(cap) + ", tolerance 1.00e-10)"),
                std::string::npos)
          << message;
    }
  }
  EXPECT_EQ(system.U.size(), 0);
}

TEST(LinearSolve, CholmodRefusesAMatrixThatIsNotPositiveDefinite) {
  if (!LinearSolver::isBuilt(Method::cholmod)) GTEST_SKIP() << "cholmod is not in this build";
  // Symmetric with eigenvalues 3 and -1: LDLT factorises it, Cholesky cannot.
  SparseMatrix<double> K(2, 2);
  K.insert(0, 0) = 1.0;
  K.insert(1, 0) = 2.0;
  K.insert(0, 1) = 2.0;
  K.insert(1, 1) = 1.0;
  K.makeCompressed();
  SparseVector<double> b(2);
  b.insert(0) = 1.0;
  LinearSolver solver(Method::cholmod);
  try {
    solver.solve(K, b);
    ADD_FAILURE() << "solved";
  } catch (const RunError& error) {
    EXPECT_EQ(std::string(error.what()),
              "the linear system cannot be solved: CHOLMOD's factorisation failed: the matrix is "
              "not positive definite");
  }
}

TEST(LinearSolve, SettingsOutOfRangeAreRefusedBeforeSolving) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // clang-format off
  const struct { double tolerance; int maxIterations; const char* message; } cases[] = {
    {0.0,   100, "the solver tolerance must lie between 0 and 1, not 0"},
    {-1e-8, 100, "the solver tolerance must lie between 0 and 1, not -1e-08"},
    {1.0,   100, "the solver tolerance must lie between 0 and 1, not 1"},
    {nan,   100, "the solver tolerance must lie between 0 and 1, not nan"},
    {1e-10, 0,   "the solver's iteration cap must be at least 1, not 0"},
    {1e-10, -5,  "the solver's iteration cap must be at least 1, not -5"},
  };
  // clang-format on
  SparseMatrix<double> K(1, 1);
  K.insert(0, 0) = 2.0;
  SparseVector<double> b(1);
  b.insert(0) = 1.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    LinearSolver solver;
    solver.tolerance = c.tolerance;
    solver.maxIterations = c.maxIterations;
    try {
      solver.solve(K, b);
      ADD_FAILURE() << "solved";
    } catch (const RunError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(LinearSolve, ZeroLoadGivesZeroSolutionWithEverySolver) {
  const Rules rules(1, 1);
  const Mesh mesh = testmeshes::gridMesh(1, 1, {4, 4, 0.2});
  const SystemSolve system = reducedSystem(rules, mesh);
  forEachBuiltSolver([&](const MethodCase& c) {
    LinearSolver solver = solverFor(c.method);
    const VectorXd x =
        solver.solve(system.K_reduced, SparseVector<double>(system.K_reduced.rows()));
    EXPECT_EQ(x, VectorXd::Zero(system.K_reduced.rows()));
    EXPECT_EQ(solver.report.relativeResidual, 0.0);
  });
}

}  // namespace
