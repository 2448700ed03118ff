#pragma once

#include <Eigen/Dense>
#include <functional>
#include <vector>

#include "parallel/meshpiece.h"

/// The messages of a distributed run between the ranks of MPI_COMM_WORLD. MPI must be
/// running (MpiSession); a build without MPI has a stand-in that refuses.

/// Thrown on the ranks that did not fail themselves when another rank failed in a stage
/// run by `together`: the failed rank reports why, the others only stop.
struct PeerFailure {};

/// Runs `stage` on every rank and then agrees on its outcome: when it threw on some rank,
/// that rank rethrows its error and the others throw PeerFailure, so that no rank goes on
/// to wait for a rank that stopped.
void together(const std::function<void()>& stage);

/// Rank 0 sends `piece` to `rank`; `rank` receives it from rank 0.
void sendPiece(const MeshPiece& piece, int rank);
MeshPiece receivePiece();

/// The values of a piece's ghost nodes, exchanged with their owners. Built collectively
/// from every rank's piece: each rank asks the owners of its ghosts for them once.
class Halo {
 public:
  explicit Halo(const MeshPiece& piece);
  /// Rows of `values` (one per local node): the ghosts' rows take their owners' rows.
  void fillGhosts(Eigen::MatrixXd& values) const;
  /// Rows of `values`: the ghosts' rows are added to their owners' rows (the ghosts' own
  /// rows stay as they are).
  void addToOwners(Eigen::MatrixXd& values) const;

 private:
  // Rows `from` of `values` (grouped by rank as fromCounts and fromStarts say) go to the
  // ranks that take them in as rows `to`, where they replace the rows or are added to them.
  void exchangeRows(Eigen::MatrixXd& values, const std::vector<int>& from,
                    const std::vector<int>& fromCounts, const std::vector<int>& fromStarts,
                    const std::vector<int>& to, const std::vector<int>& toCounts,
                    const std::vector<int>& toStarts, bool add) const;

  int ranks_ = 1;
  std::vector<int> askCounts_, askStarts_;    // per owner: how many ghosts this rank asks
  std::vector<int> askedLocal_;               // ghosts, grouped by owner: local node
  std::vector<int> giveCounts_, giveStarts_;  // per asking rank: how many it asks of this one
  std::vector<int> givenLocal_;               // this rank's nodes asked for, grouped by rank
};

/// Rank 0 receives from every rank, one after the other, the rows of its owned nodes and
/// of its elements, and places them at their numbers in the whole mesh: rows
/// originalNode of `wholeNodes`, rows originalElement * rowsPerElement + k of the element
/// matrices, whose columns are those of `elementRows` in order (the first
/// wholeElements[0].cols() columns go to wholeElements[0], and so on). The other ranks
/// send theirs.
void gatherToFirst(const MeshPiece& piece, const Eigen::MatrixXd& nodeRows,
                   const Eigen::MatrixXd& elementRows, int rowsPerElement,
                   Eigen::MatrixXd& wholeNodes, const std::vector<Eigen::MatrixXd*>& wholeElements);

/// The sum over the ranks of each of `values`, on every rank.
void sumOverRanks(std::vector<double>& values);

/// The sum of `value` over the ranks before this one (0 on rank 0).
long long sumOverEarlierRanks(long long value);

/// This process's rank and the number of ranks of MPI_COMM_WORLD.
int thisRank();
int rankCount();

/// Rank 0's `values` on every rank (of the same size on all).
void broadcastFromFirst(std::vector<int>& values);

/// Lets this process's threads run on every core of the machine, also when the launcher
/// bound the rank to one; for a stage that one rank runs while the others sleep.
void useEveryCore();

/// Runs `stage` as useEveryCore() lets it, then binds this process's thread again as it
/// was: for a stage of one rank before stages that every rank runs.
void onEveryCore(const std::function<void()>& stage);
