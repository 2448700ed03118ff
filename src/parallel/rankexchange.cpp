/*
 * Carries mesh pieces, nodal values and results between the ranks of an MPI run. Rank 0 sends each
 * piece with sendPiece and the others take it with receivePiece; a Halo built from the piece then
 * keeps values at shared nodes in step, and gatherToFirst brings results back to rank 0 in
 * whole-mesh numbering. The Halo calls, the sums, the broadcast and together are collective, so
 * every rank has to reach them in the same order. Helpers at the end widen the set of cores a
 * thread may use.
 */
#include "parallel/rankexchange.h"

#include <mpi.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <numeric>
#include <thread>

#include "solvers/mpitypes.h"

namespace {

using Eigen::Index;
using Eigen::MatrixXd;

const MPI_Comm world = MPI_COMM_WORLD;
// Messages with the same sender and tag arrive in the order sent, so one tag serves a whole series
// as long as both sides keep the same sequence.
const int pieceTag = 11;
const int gatherTag = 12;

// A process that did not start MPI (a run of a one-process solver) is rank 0 of 1.
bool mpiRunning() {
  // MPI_Initialized may be called before MPI_Init, unlike the rank and size queries it guards.
  int running = 0;
  MPI_Initialized(&running);
  return running != 0;
}

int myRank() {
  int rank = 0;
  if (mpiRunning()) MPI_Comm_rank(world, &rank);
  return rank;
}

int nOfRanks() {
  int ranks = 1;
  if (mpiRunning()) MPI_Comm_size(world, &ranks);
  return ranks;
}

// MPI takes the count as an int, so one message must hold no more than INT_MAX values.
template <class T>
void send(const T* data, std::size_t count, int rank, int tag) {
  MPI_Send(data, static_cast<int>(count), mpiTypeOf<T>(), rank, tag, world);
}

// A message of unknown length from `rank`.
template <class T>
std::vector<T> receive(int rank, int tag) {
  MPI_Status status;
  // The probe waits for the message without taking it, so its length can size the vector first. An
  // empty message gives an empty vector.
  MPI_Probe(rank, tag, world, &status);
  int count = 0;
  MPI_Get_count(&status, mpiTypeOf<T>(), &count);
  std::vector<T> data(count);
  MPI_Recv(data.data(), count, mpiTypeOf<T>(), rank, tag, world, MPI_STATUS_IGNORE);
  return data;
}

// The shape goes ahead because the number of values alone cannot tell 2 x 3 from 3 x 2, or keep
// the columns of a table without rows. The values follow in Eigen's column order, which
// receiveMatrix fills in unchanged.
void sendMatrix(const MatrixXd& matrix, int rank) {
  const long long shape[2] = {matrix.rows(), matrix.cols()};
  send(shape, 2, rank, pieceTag);
  send(matrix.data(), static_cast<std::size_t>(matrix.size()), rank, pieceTag);
}

MatrixXd receiveMatrix(int rank) {
  const std::vector<long long> shape = receive<long long>(rank, pieceTag);
  MatrixXd matrix(shape[0], shape[1]);
  MPI_Recv(matrix.data(), static_cast<int>(matrix.size()), MPI_DOUBLE, rank, pieceTag, world,
           MPI_STATUS_IGNORE);
  return matrix;
}

template <class T>
void sendVector(const std::vector<T>& values, int rank) {
  send(values.data(), values.size(), rank, pieceTag);
}

// Rows `rows` of `values`, one after the other.
std::vector<double> packRows(const MatrixXd& values, const std::vector<int>& rows) {
  std::vector<double> packed(rows.size() * static_cast<std::size_t>(values.cols()));
  std::size_t k = 0;
  for (int row : rows) {
    for (Index c = 0; c < values.cols(); ++c) packed[k++] = values(row, c);
  }
  return packed;
}

// Turns counts or starts in rows into counts or starts in doubles: 3 rows of width 2 are 6.
std::vector<int> scaled(const std::vector<int>& counts, int factor) {
  std::vector<int> result(counts);
  for (int& count : result) count *= factor;
  return result;
}

// Where each rank's block begins: counts {2, 0, 3} give {0, 2, 2}. The counts must not be empty;
// they hold one entry per rank.
std::vector<int> startsOf(const std::vector<int>& counts) {
  std::vector<int> starts(counts.size(), 0);
  std::partial_sum(counts.begin(), counts.end() - 1, starts.begin() + 1);
  return starts;
}

}  // namespace

// Runs the stage on each rank and makes all of them leave the same way. If it fails anywhere, the
// failing ranks rethrow their own error and the others throw PeerFailure. The error is held back
// until the ranks have agreed, since a rank that left early would keep the rest waiting.
void together(const std::function<void()>& stage) {
  if (nOfRanks() == 1) return stage();
  std::exception_ptr failure;
  try {
    stage();
  } catch (...) {
    failure = std::current_exception();
  }
  const int ranks = nOfRanks();
  // The number of ranks stands for success, being larger than any rank. If rank 2 of 4 fails, the
  // minimum of 4, 4, 2, 4 is 2; if none fails, it is 4.
  int mine = failure ? myRank() : ranks, first = ranks;
  // The ranks that wait for one that works alone (rank 0 reading or writing) sleep
  // between looks instead of spinning in MPI, so that its threads get the cores.
  MPI_Request agreed;
  MPI_Iallreduce(&mine, &first, 1, MPI_INT, MPI_MIN, world, &agreed);
  for (int done = 0;;) {
    MPI_Test(&agreed, &done, MPI_STATUS_IGNORE);
    if (done) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (failure) std::rethrow_exception(failure);
  if (first < ranks) throw PeerFailure{};
}

// The order of the messages is the contract with receivePiece: a field added or moved here must
// change there too.
void sendPiece(const MeshPiece& piece, int rank) {
  const Mesh& mesh = piece.mesh;
  const std::vector<int> counts = {piece.nOfOwnedNodes,   mesh.meshRefinement,
                                   piece.wholeNodes,      piece.wholeElements,
                                   piece.wholeValueNodes, piece.wholeRobinFaces};
  const std::vector<long long> rows = {piece.firstRow, piece.lastRow, piece.nOfRows};
  sendVector(counts, rank);
  sendVector(rows, rank);
  send(&mesh.meshSize, 1, rank, pieceTag);
  for (const MatrixXd* table : {&mesh.X, &mesh.T, &mesh.NBC, &mesh.RBC, &mesh.DBC}) {
    sendMatrix(*table, rank);
  }
  sendVector(piece.originalNode, rank);
  sendVector(piece.originalElement, rank);
  sendVector(piece.globalRow, rank);
  sendVector(piece.owner, rank);
}

// Expects the sender to be rank 0 and takes the messages in the order sendPiece sends them.
MeshPiece receivePiece() {
  MeshPiece piece;
  Mesh& mesh = piece.mesh;
  const std::vector<int> counts = receive<int>(0, pieceTag);
  const std::vector<long long> rows = receive<long long>(0, pieceTag);
  mesh.meshSize = receive<double>(0, pieceTag).at(0);
  piece.nOfOwnedNodes = counts[0];
  mesh.meshRefinement = counts[1];
  piece.wholeNodes = counts[2];
  piece.wholeElements = counts[3];
  piece.wholeValueNodes = counts[4];
  piece.wholeRobinFaces = counts[5];
  piece.firstRow = rows[0];
  piece.lastRow = rows[1];
  piece.nOfRows = rows[2];
  for (MatrixXd* table : {&mesh.X, &mesh.T, &mesh.NBC, &mesh.RBC, &mesh.DBC}) {
    *table = receiveMatrix(0);
  }
  piece.originalNode = receive<int>(0, pieceTag);
  piece.originalElement = receive<int>(0, pieceTag);
  piece.globalRow = receive<long long>(0, pieceTag);
  piece.owner = receive<int>(0, pieceTag);
  // These counts are not sent, since the rows of the received tables give them.
  mesh.nOfNodes = static_cast<int>(mesh.X.rows());
  mesh.nOfElements = static_cast<int>(mesh.T.rows());
  mesh.nOfNeumannFaces = static_cast<int>(mesh.NBC.rows());
  mesh.nOfRobinFaces = static_cast<int>(mesh.RBC.rows());
  mesh.nOfDirchletNodes = static_cast<int>(mesh.DBC.rows());
  return piece;
}

// Works out who needs which node. Each rank groups its ghosts by owner and sends the owners their
// whole-mesh numbers; what it receives in turn is the list of its own nodes that others hold as
// ghosts. Both lists are kept in local numbers for later exchanges. The constructor is collective,
// also for a rank without ghosts.
Halo::Halo(const MeshPiece& piece) : ranks_(nOfRanks()) {
  askCounts_.assign(ranks_, 0);
  const int nLocal = static_cast<int>(piece.originalNode.size());
  for (int k = piece.nOfOwnedNodes; k < nLocal; ++k) ++askCounts_[piece.owner[k]];
  askStarts_ = startsOf(askCounts_);
  askedLocal_.resize(nLocal - piece.nOfOwnedNodes);
  std::vector<int> asked(askedLocal_.size());
  // Ghosts are sorted by node number, not by owner, so each owner gets a running slot to bring its
  // ghosts together as MPI_Alltoallv needs them.
  std::vector<int> next(askStarts_);
  for (int k = piece.nOfOwnedNodes; k < nLocal; ++k) {
    const int slot = next[piece.owner[k]]++;
    askedLocal_[slot] = k;
    // Local numbers mean nothing on another rank, so the request names nodes by their whole-mesh
    // number.
    asked[slot] = piece.originalNode[k];
  }
  giveCounts_.assign(ranks_, 0);
  // Afterwards giveCounts_[r] is the number of nodes that rank r asks of this one, which sizes the
  // next exchange.
  MPI_Alltoall(askCounts_.data(), 1, MPI_INT, giveCounts_.data(), 1, MPI_INT, world);
  giveStarts_ = startsOf(giveCounts_);
  std::vector<int> given(giveStarts_.back() + giveCounts_.back());
  MPI_Alltoallv(asked.data(), askCounts_.data(), askStarts_.data(), MPI_INT, given.data(),
                giveCounts_.data(), giveStarts_.data(), MPI_INT, world);
  // The owned nodes are the first ones, in increasing node number.
  const auto owned = piece.originalNode.begin();
  givenLocal_.resize(given.size());
  for (std::size_t k = 0; k < given.size(); ++k) {
    // The search hits exactly: a node's owner is the lowest part among its elements, so that rank
    // holds an element with the node and has it among its owned nodes.
    givenLocal_[k] =
        static_cast<int>(std::lower_bound(owned, owned + piece.nOfOwnedNodes, given[k]) - owned);
  }
}

// Owners send their rows and the ghost rows are overwritten with them.
void Halo::fillGhosts(MatrixXd& values) const {
  exchangeRows(values, givenLocal_, giveCounts_, giveStarts_, askedLocal_, askCounts_, askStarts_,
               false);
}

// The same exchange backwards: ghost rows are added to the owner's row and stay as they were here.
// Call fillGhosts afterwards where the ghosts need the sums as well.
void Halo::addToOwners(MatrixXd& values) const {
  exchangeRows(values, askedLocal_, askCounts_, askStarts_, givenLocal_, giveCounts_, giveStarts_,
               true);
}

// Row k of a block sent matches row k of the block received, because both sides built their lists
// from the same request. All ranks must pass the same number of columns.
void Halo::exchangeRows(MatrixXd& values, const std::vector<int>& from,
                        const std::vector<int>& fromCounts, const std::vector<int>& fromStarts,
                        const std::vector<int>& to, const std::vector<int>& toCounts,
                        const std::vector<int>& toStarts, bool add) const {
  const int width = static_cast<int>(values.cols());
  const std::vector<double> out = packRows(values, from);
  std::vector<double> in(to.size() * width);
  MPI_Alltoallv(out.data(), scaled(fromCounts, width).data(), scaled(fromStarts, width).data(),
                MPI_DOUBLE, in.data(), scaled(toCounts, width).data(),
                scaled(toStarts, width).data(), MPI_DOUBLE, world);
  for (std::size_t k = 0; k < to.size(); ++k) {
    for (int c = 0; c < width; ++c) {
      double& value = values(to[k], c);
      // Received rows lie one after the other: with width 2, column 1 of row 3 is in[7]. A node
      // that several ranks hold as a ghost occurs several times in `to` when adding, and each
      // share is added in turn.
      value = add ? value + in[k * width + c] : in[k * width + c];
    }
  }
}

namespace {

// Rows of `part` (row after row, `width` values each) placed at rows
// `numbers[i] * perNumber + k` of the matrices `whole`, which take their columns in turn.
void place(const std::vector<int>& numbers, const double* part, int perNumber,
           const std::vector<MatrixXd*>& whole) {
  std::size_t k = 0;
  for (int number : numbers) {
    for (int j = 0; j < perNumber; ++j) {
      // With 3 rows per number, number 4 fills rows 12 to 14. Widening to Index first keeps the
      // product from overflowing an int.
      const Index row = Index{number} * perNumber + j;
      for (MatrixXd* matrix : whole) {
        // The index k runs on across the matrices: with two of 2 and 1 columns, each row of `part`
        // must hold 3 values.
        for (Index c = 0; c < matrix->cols(); ++c) (*matrix)(row, c) = part[k++];
      }
    }
  }
}

// Eigen stores a MatrixXd by columns, so the rows are copied out here. Taking just the first
// `count` leaves out the ghosts, which come after the owned nodes.
std::vector<double> rowMajor(const MatrixXd& rows, Index count) {
  std::vector<double> packed(static_cast<std::size_t>(count * rows.cols()));
  std::size_t k = 0;
  for (Index r = 0; r < count; ++r) {
    for (Index c = 0; c < rows.cols(); ++c) packed[k++] = rows(r, c);
  }
  return packed;
}

}  // namespace

// Rank 0 must pass matrices already sized for the whole mesh; on other ranks they are not touched.
// Each node is sent by its owner alone, so no row is written twice. Without MPI the process counts
// as rank 0 of 1 and makes just the local copies.
void gatherToFirst(const MeshPiece& piece, const MatrixXd& nodeRows, const MatrixXd& elementRows,
                   int rowsPerElement, MatrixXd& wholeNodes,
                   const std::vector<MatrixXd*>& wholeElements) {
  const std::vector<int> ownedNodes(piece.originalNode.begin(),
                                    piece.originalNode.begin() + piece.nOfOwnedNodes);
  if (myRank() != 0) {
    sendVector(ownedNodes, 0);
    const std::vector<double> nodes = rowMajor(nodeRows, piece.nOfOwnedNodes);
    send(nodes.data(), nodes.size(), 0, gatherTag);
    sendVector(piece.originalElement, 0);
    const std::vector<double> elements = rowMajor(elementRows, elementRows.rows());
    send(elements.data(), elements.size(), 0, gatherTag);
    return;
  }
  place(ownedNodes, rowMajor(nodeRows, piece.nOfOwnedNodes).data(), 1, {&wholeNodes});
  place(piece.originalElement, rowMajor(elementRows, elementRows.rows()).data(), rowsPerElement,
        wholeElements);
  // Ranks are served in turn, and each pair of receives must follow the order of the sends above:
  // numbers first, then values.
  for (int rank = 1; rank < nOfRanks(); ++rank) {
    const std::vector<int> nodes = receive<int>(rank, pieceTag);
    place(nodes, receive<double>(rank, gatherTag).data(), 1, {&wholeNodes});
    const std::vector<int> elements = receive<int>(rank, pieceTag);
    place(elements, receive<double>(rank, gatherTag).data(), rowsPerElement, wholeElements);
  }
}

// Each rank's values are replaced by the sums, so the vector must have the same length everywhere.
void sumOverRanks(std::vector<double>& values) {
  MPI_Allreduce(MPI_IN_PLACE, values.data(), static_cast<int>(values.size()), MPI_DOUBLE, MPI_SUM,
                world);
}

// With values 5, 3, 4 on three ranks the results are 0, 5, 8: where each rank's share begins when
// the shares are laid end to end.
long long sumOverEarlierRanks(long long value) {
  long long sum = 0;
  MPI_Exscan(&value, &sum, 1, MPI_LONG_LONG, MPI_SUM, world);
  return myRank() == 0 ? 0 : sum;  // rank 0's result is left undefined by MPI
}

int thisRank() { return myRank(); }

int rankCount() { return nOfRanks(); }

// The length is not sent: every rank must size its vector like rank 0's before the call.
void broadcastFromFirst(std::vector<int>& values) {
  MPI_Bcast(values.data(), static_cast<int>(values.size()), MPI_INT, 0, world);
}

// Process number 0 means the calling thread. Threads it starts later inherit the wider set; those
// already running keep theirs.
void useEveryCore() {
  cpu_set_t every;
  CPU_ZERO(&every);
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  for (long core = 0; core < cores && core < CPU_SETSIZE; ++core) CPU_SET(core, &every);
  sched_setaffinity(0, sizeof every, &every);  // where refused, the binding stays
}

namespace {
// The cores this thread may run on, kept at construction and restored at destruction.
class KeptBinding {
 public:
  // If the current set cannot be read, kept_ is false and the destructor leaves the binding alone.
  KeptBinding() { kept_ = sched_getaffinity(0, sizeof cores_, &cores_) == 0; }
  ~KeptBinding() {
    if (kept_) sched_setaffinity(0, sizeof cores_, &cores_);
  }
  // A copy would restore the binding a second time, at the end of its own life.
  KeptBinding(const KeptBinding&) = delete;
  KeptBinding& operator=(const KeptBinding&) = delete;

 private:
  cpu_set_t cores_;
  bool kept_;
};
}  // namespace

void onEveryCore(const std::function<void()>& stage) {
  // Must come before useEveryCore, to save the old set. Its destructor restores that set also when
  // the stage throws.
  const KeptBinding binding;
  useEveryCore();
  stage();
}
