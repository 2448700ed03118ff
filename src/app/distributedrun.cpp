#include "app/distributedrun.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/progresstext.h"
#include "element/elementcatalogue.h"
#include "output/vtuwriter.h"
#include "parallel/elementpartition.h"
#include "parallel/meshpiece.h"
#include "parallel/rankexchange.h"
#include "solvers/amgsolver.h"
#include "system/cornerspace.h"
#include "system/heldsolution.h"
#include "system/loadbalance.h"

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::SparseMatrix;
using Eigen::VectorXd;

// Rank 0 splits the mesh and sends each rank its piece, one piece at a time; the others
// receive theirs. The heap warmed ahead (`warmer`) is released once the mesh is split,
// before any piece is made: the pieces, then the assembly and the solve, take its pages.
MeshPiece distributeMesh(const RunOptions& options, const Rules& rules, const Mesh& whole,
                         std::optional<PageWarmer>& warmer, RunProgress& progress) {
  auto stage = progress.stage("partition");
  const int ranks = rankCount();
  MeshPartition partition;
  together([&] {
    if (thisRank() != 0) return;
    // Checked on the whole mesh, as one process checks it: on the pieces such a mesh
    // would only show as a solve that does not converge.
    requireHeldSolution(whole, robinFaceNodes(whole));
    const int corners = findElement(options.elemType, options.elemDegree)->nOfCorners;
    partition = partitionMesh(whole, partitionElements(whole, corners, ranks), ranks);
  });
  warmer.reset();
  MeshPiece mine;
  if (thisRank() == 0) {
    PieceMaker maker(whole, partition, rules.gaussFace.nOfNodes);
    for (int rank = 1; rank < ranks; ++rank) sendPiece(maker.piece(rank), rank);
    mine = maker.piece(0);
  } else {
    mine = receivePiece();
  }
  stage.done(count(ranks, "pieces; rank 0 holds ") + count(mine.mesh.nOfElements, "elements, ") +
             count(mine.mesh.nOfNodes - mine.nOfOwnedNodes, "ghost nodes"));
  return mine;
}

// The prescribed value of every local node that has one (the first row of the table
// naming it), 0 for the others.
VectorXd prescribedValues(const Mesh& mesh) {
  VectorXd values = VectorXd::Zero(mesh.nOfNodes);
  for (Index j = mesh.DBC.rows() - 1; j >= 0; --j) {
    values(static_cast<Index>(mesh.DBC(j, 0))) = mesh.DBC(j, 1);
  }
  return values;
}

// The piece's K in global rows: the free rows of its nodes with their free columns; the
// prescribed columns are moved to the load, and the load of the ghost rows is added to
// their owners' rows, so that every rank gives hypre the whole load of its own rows.
DistributedSystem contributions(const SystemSolve& local, const MeshPiece& piece,
                                const Halo& halo) {
  MatrixXd load = VectorXd(local.F_source) + VectorXd(local.F_neumann);
  const VectorXd prescribed = prescribedValues(piece.mesh);
  DistributedSystem system;
  system.firstRow = piece.firstRow;
  system.lastRow = piece.lastRow;
  RowPieces& entries = system.matrix;
  entries.columns.reserve(static_cast<std::size_t>(local.K.nonZeros()));
  entries.values.reserve(static_cast<std::size_t>(local.K.nonZeros()));
  for (int a = 0; a < piece.mesh.nOfNodes; ++a) {
    const long long row = piece.globalRow[a];
    if (row < 0) continue;
    int size = 0;
    // K is symmetric: column a holds row a.
    for (Eigen::SparseMatrix<double>::InnerIterator it(local.K, a); it; ++it) {
      const long long column = piece.globalRow[it.index()];
      if (column < 0) {
        load(a, 0) -= it.value() * prescribed(it.index());
        continue;
      }
      entries.columns.push_back(column);
      entries.values.push_back(it.value());
      ++size;
    }
    entries.rows.push_back(row);
    entries.sizes.push_back(size);
  }
  halo.addToOwners(load);
  for (int a = 0; a < piece.nOfOwnedNodes; ++a) {
    if (piece.globalRow[a] < 0) continue;
    system.loadRows.push_back(piece.globalRow[a]);
    system.loadValues.push_back(load(a, 0));
  }
  return system;
}

// The corner space of the piece's own rows, with the part of P^T K P that the piece's K
// gives: the corners are numbered rank after rank, in row order within a rank, and the
// ghosts take their numbers from their owners.
CornerSpace pieceCornerSpace(const MeshPiece& piece, const SparseMatrix<double>& K,
                             const Halo& halo) {
  const Mesh& mesh = piece.mesh;
  const std::vector<char> corner = quadraticCorners(mesh);
  const auto isCorner = [&](int node) { return corner[node] && piece.globalRow[node] >= 0; };
  long long own = 0;
  for (int node = 0; node < piece.nOfOwnedNodes; ++node) own += isCorner(node) ? 1 : 0;
  const long long first = sumOverEarlierRanks(own);
  MatrixXd number = MatrixXd::Constant(mesh.nOfNodes, 1, -1.0);
  long long next = first;
  for (int node = 0; node < piece.nOfOwnedNodes; ++node) {
    if (isCorner(node)) number(node, 0) = static_cast<double>(next++);
  }
  halo.fillGhosts(number);
  std::vector<long long> cornerOf(static_cast<std::size_t>(mesh.nOfNodes));
  for (int node = 0; node < mesh.nOfNodes; ++node) {
    cornerOf[node] = static_cast<long long>(number(node, 0));
  }
  return cornerSpace(mesh, K, piece.globalRow, piece.nOfOwnedNodes, cornerOf, first, first + own);
}

DistributedSystem assemblePiece(const Rules& rules, const MeshPiece& piece, problem2D& example,
                                const Halo& halo, RunProgress& progress) {
  auto stage = progress.stage("assemble");
  SystemSolve local;
  together([&] {
    local = local.globalSystem(rules.gaussElem, rules.shapeFuncElem, piece.mesh, example);
    local = local.applyNeumann(local, rules.gaussFace, rules.shapeFuncFace, piece.mesh, example);
    local = local.applyRobin(local, rules.gaussFace, rules.shapeFuncFace, piece.mesh, example);
  });
  const LoadScope scope{piece.wholeValueNodes, piece.wholeRobinFaces, sumOverRanks};
  together([&] {
    requireBalancedLoad(local, rules.gaussElem, rules.shapeFuncElem, rules.gaussFace,
                        rules.shapeFuncFace, piece.mesh, example, scope);
  });
  DistributedSystem system = contributions(local, piece, halo);
  system.corners = pieceCornerSpace(piece, local.K, halo);
  stage.done("rank 0's piece stores " + count(local.K.nonZeros(), "entries"));
  return system;
}

// U at every local node: the solve's rows at the owned free nodes, the prescribed values,
// and the ghosts' values from their owners.
VectorXd localSolution(const MeshPiece& piece, const VectorXd& ownedRows, const Halo& halo) {
  const VectorXd prescribed = prescribedValues(piece.mesh);
  MatrixXd U(piece.mesh.nOfNodes, 1);
  for (int k = 0; k < piece.mesh.nOfNodes; ++k) {
    const long long row = piece.globalRow[k];
    U(k, 0) = row >= 0 && k < piece.nOfOwnedNodes ? ownedRows(row - piece.firstRow) : prescribed(k);
  }
  halo.fillGhosts(U);
  return U.col(0);
}

VectorXd solvePiece(const MeshPiece& piece, DistributedSystem system, LinearSolver& solver,
                    const Halo& halo, RunProgress& progress) {
  progress.note("solve: " + count(piece.nOfRows, "unknowns on ") +
                count(rankCount(), "ranks, solver amg"));
  auto stage = progress.stage("solve");
  VectorXd owned;
  together([&] { owned = solveDistributedByAmg(std::move(system), solver, solver.report); });
  stage.done(solveReport(solver, 0));
  auto ghosts = progress.stage("ghost values");
  VectorXd U = localSolution(piece, owned, halo);
  ghosts.done(count(piece.mesh.nOfNodes - piece.nOfOwnedNodes, "ghost nodes on rank 0"));
  return U;
}

// The gradients at the Gauss points of the piece's elements, as rows (du/dx, du/dy).
MatrixXd pieceGradients(const Rules& rules, const MeshPiece& piece, VectorXd U,
                        RunProgress& progress) {
  auto stage = progress.stage("gradients");
  SystemSolve local;
  local.U = std::move(U);
  postProcess gradients;
  gradients = gradients.computeGradients(rules.gaussElem, rules.shapeFuncElem, local, piece.mesh);
  stage.done(count(gradients.Ux.rows(), "Gauss points on rank 0"));
  return std::move(gradients.Ux);
}

GatheredResults gather(const Rules& rules, const MeshPiece& piece, const VectorXd& U,
                       const MatrixXd& gaussRows, RunProgress& progress) {
  auto stage = progress.stage("gather");
  const int nOfGauss = rules.gaussElem.nOfGauss;
  GatheredResults results;
  MatrixXd wholeU;
  postProcess& gradients = results.gradients;
  if (thisRank() == 0) {
    results.gathered = true;
    wholeU = MatrixXd::Zero(piece.wholeNodes, 1);
    gradients.Ux = MatrixXd::Zero(Index{piece.wholeElements} * nOfGauss, 2);
  }
  // Not the Gauss points: rank 0 computes them from the whole mesh as it writes them.
  gatherToFirst(piece, U, gaussRows, nOfGauss, wholeU, {&gradients.Ux});
  if (thisRank() == 0) results.system.U = wholeU.col(0);
  stage.done(count(piece.wholeNodes, "nodes on rank 0"));
  return results;
}

// Every rank writes its piece, with the nodal gradients of its nodes summed over the
// elements of all ranks, then rank 0 the .pvtu that names the pieces.
void writeVtuPieces(const RunOptions& options, const Rules& rules, const MeshPiece& piece,
                    const VectorXd& U, const MatrixXd& gaussRows, const Halo& halo,
                    const ResultPathOf& resultPath, RunProgress& progress) {
  auto stage = progress.stage("write VTU files");
  MatrixXd sums = nodalGradientSums(gaussRows, rules.gaussElem, piece.mesh);
  halo.addToOwners(sums);
  MatrixXd gradients = nodalGradientsFromSums(sums);
  halo.fillGhosts(gradients);
  std::string pvtu;
  together([&] {
    pvtu = resultPath("vtkFiles", ".pvtu");
    const VtuPiece mine{piece.mesh.X, piece.mesh.T, options.elemType, options.elemDegree, U,
                        gradients};
    writeVtuPiece(mine, vtuPiecePath(pvtu, thisRank()), options.compress);
  });
  together([&] {
    if (thisRank() != 0) return;
    std::vector<std::string> names;
    for (int rank = 0; rank < rankCount(); ++rank) {
      names.push_back(std::filesystem::path(vtuPiecePath(pvtu, rank)).filename().string());
    }
    writePvtu(pvtu, names);
    removeStalePieces(pvtu, rankCount());
  });
  stage.done(pvtu);
}

}  // namespace

std::string vtuPiecePath(const std::string& pvtuPath, int piece) {
  const std::string stem = pvtuPath.substr(0, pvtuPath.size() - std::string(".pvtu").size());
  return stem + "_piece" + std::to_string(piece) + ".vtu";
}

void removeStalePieces(const std::string& pvtuPath, int pieces) {
  std::error_code error;  // a piece that cannot be removed ends the search, as a missing one
  int piece = pieces;
  while (std::filesystem::remove(vtuPiecePath(pvtuPath, piece), error)) ++piece;
}

GatheredResults solveDistributed(const RunOptions& options, const Rules& rules,
                                 const Mesh& wholeMesh, problem2D& example, LinearSolver& solver,
                                 const ResultPathOf& resultPath, std::optional<PageWarmer>& warmer,
                                 RunProgress& progress) {
  const MeshPiece piece = distributeMesh(options, rules, wholeMesh, warmer, progress);
  const Halo halo(piece);
  VectorXd U = solvePiece(piece, assemblePiece(rules, piece, example, halo, progress), solver, halo,
                          progress);
  const MatrixXd gaussRows = pieceGradients(rules, piece, U, progress);
  const bool vtu = options.format == "vtu";
  if (vtu) writeVtuPieces(options, rules, piece, U, gaussRows, halo, resultPath, progress);
  if (vtu && !options.errors) return GatheredResults();
  return gather(rules, piece, U, gaussRows, progress);
}
