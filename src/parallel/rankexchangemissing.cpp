// The messages between ranks in a build without MPI, whose runs have one process: a stage
// runs alone, and the messages, which only several ranks send, are never reached.

#include <stdexcept>

#include "parallel/rankexchange.h"

namespace {
[[noreturn]] void noMpi() { throw std::logic_error("this build has no MPI to send messages"); }
}  // namespace

void together(const std::function<void()>& stage) { stage(); }

void sendPiece(const MeshPiece&, int) { noMpi(); }

MeshPiece receivePiece() { noMpi(); }

Halo::Halo(const MeshPiece&) { noMpi(); }

void Halo::fillGhosts(Eigen::MatrixXd&) const { noMpi(); }

void Halo::addToOwners(Eigen::MatrixXd&) const { noMpi(); }

void gatherToFirst(const MeshPiece&, const Eigen::MatrixXd&, const Eigen::MatrixXd&, int,
                   Eigen::MatrixXd&, const std::vector<Eigen::MatrixXd*>&) {
  noMpi();
}

void sumOverRanks(std::vector<double>&) {}

long long sumOverEarlierRanks(long long) { return 0; }

int thisRank() { return 0; }

int rankCount() { return 1; }

void broadcastFromFirst(std::vector<int>&) {}

void useEveryCore() {}

void onEveryCore(const std::function<void()>& stage) { stage(); }
