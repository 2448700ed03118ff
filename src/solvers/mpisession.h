#pragma once

/// MPI for a run whose solver needs it (amg): started by the constructor, finished by the
/// destructor. Starting takes a few tenths of a second, so only such runs create one. Under
/// `mpirun -n N` every process of the run holds one.
class MpiSession {
 public:
  /// Starts MPI. Throws RunError when this build has no MPI.
  MpiSession();
  ~MpiSession();
  MpiSession(const MpiSession&) = delete;
  MpiSession& operator=(const MpiSession&) = delete;

  int rank() const { return rank_; }    ///< this process's rank, 0 .. ranks() - 1
  int ranks() const { return ranks_; }  ///< number of processes of the run

  /// Collective: the lowest rank whose `failed` is true, or ranks() when none is.
  int firstFailedRank(bool failed) const;
  /// Ends every process of the run at once with `status`, for a failure on one rank
  /// that the others cannot know of.
  [[noreturn]] void abort(int status) const;

 private:
  int rank_ = 0;
  int ranks_ = 1;
};
