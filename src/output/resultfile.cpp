#include "output/resultfile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "common/runerror.h"

namespace {

// Text is handed to the system in pieces of about this size.
constexpr std::size_t bufferSize = 1 << 20;

// The most a single call of the kernel's file-to-file copy is asked to copy.
constexpr std::size_t copiedAtOnce = std::size_t{1} << 30;

// Names drawn before giving up: with random suffixes a second clash is already
// unheard of, so reaching this means the suffixes are not random.
constexpr int maxNameAttempts = 100;

// The hidden name ".<file name>.<suffix>.tmp" in the folder of `path`: it neither
// shows in a listing nor ends like a result.
std::string temporaryName(const std::string& path, const std::string& suffix) {
  const std::size_t nameStart = path.rfind('/') + 1;  // 0 when there is no folder
  return path.substr(0, nameStart) + "." + path.substr(nameStart) + "." + suffix + ".tmp";
}

// The temporary files being written, for the handler of SIGINT and SIGTERM: a run
// stopped by Ctrl-C or a polite kill removes them, so only SIGKILL can leave one behind.
// A few result files may be written at once, on different threads. A slot is free (0),
// being filled (1) or names a pending temporary (2).
constexpr int pendingSlots = 8;
struct PendingTemporary {
  char path[PATH_MAX];
  std::atomic<int> state{0};  // lock-free: safe to read in a signal handler
};
PendingTemporary pending[pendingSlots];

extern "C" void removeTemporaryAndStop(int signal) {
  for (PendingTemporary& slot : pending) {
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
  }
  std::signal(signal, SIG_DFL);  // then end as the signal ends a process
  std::raise(signal);
}

// Installs the handler once, for the signals whose action is still the default (a run
// started with SIGINT ignored, as in the background of a shell, keeps ignoring it).
void removeTemporaryOnStopSignals() {
  static const bool installed = [] {
    for (const int signal : {SIGINT, SIGTERM}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = removeTemporaryAndStop;
      sigemptyset(&handler.sa_mask);
      ::sigaction(signal, &handler, nullptr);
    }
    return true;
  }();
  (void)installed;
}

// The slot that now names the temporary at `path`, or -1 when it is too long to keep or
// every slot is taken (then it is left to SIGKILL's fate).
int notePendingTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int k = 0; k < pendingSlots; ++k) {
    int free = 0;
    if (!pending[k].state.compare_exchange_strong(free, 1, std::memory_order_acquire)) continue;
    std::memcpy(pending[k].path, path.c_str(), path.size() + 1);
    pending[k].state.store(2, std::memory_order_release);
    return k;
  }
  return -1;
}

// The temporary of `slot` is gone or has become the result.
void clearPendingTemporary(int& slot) {
  if (slot >= 0) pending[slot].state.store(0, std::memory_order_release);
  slot = -1;
}

std::string failure(const std::string& action, const std::string& path, int error) {
  return "cannot " + action + " result file " + path + ": " + std::strerror(error);
}

}  // namespace

ResultFile::ResultFile(std::string path, const SuffixSource& suffixes) : path_(std::move(path)) {
  removeTemporaryOnStopSignals();
  createTemporary(suffixes);
  buffer_.reserve(bufferSize);
}

ResultFile::ResultFile(std::string path, Scratch) : path_(std::move(path)) {
  const std::size_t nameStart = path_.rfind('/') + 1;  // 0 when there is no folder
  const std::string folder = nameStart == 0 ? "." : path_.substr(0, nameStart);
  descriptor_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor_ < 0) {
    removeTemporaryOnStopSignals();
    createTemporary(randomSuffix);
  }
  buffer_.reserve(bufferSize);
}

std::string ResultFile::randomSuffix() {
  static const char symbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::uniform_int_distribution<int> pick(0, sizeof symbols - 2);
  std::string suffix(12, ' ');
  for (char& c : suffix) c = symbols[pick(source)];
  return suffix;
}

// Exclusive creation: an existing name, a link included, makes the call fail with
// EEXIST instead of opening or following it; then the next suffix is tried.
void ResultFile::createTemporary(const SuffixSource& suffixes) {
  // Open for reading too, so that a part written ahead can be copied out (`append`).
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
    temporaryPath_ = temporaryName(path_, suffixes());
    // Noted before it is created: a signal may come, on any thread, the moment the file
    // exists. A name that turns out to be taken is forgotten again.
    pendingSlot_ = notePendingTemporary(temporaryPath_);
    descriptor_ = ::open(temporaryPath_.c_str(), flags, 0666);
    if (descriptor_ >= 0) return;
    const int error = errno;
    clearPendingTemporary(pendingSlot_);
    errno = error;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  temporaryPath_.clear();
  throw RunError(failure("create", path_, error));
}

ResultFile::~ResultFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!committed_ && !temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  clearPendingTemporary(pendingSlot_);
}

void ResultFile::write(std::string_view text) {
  if (buffer_.size() + text.size() > bufferSize) flush();
  if (text.size() >= bufferSize) {
    writeAll(text);
  } else {
    buffer_.append(text);
  }
}

void ResultFile::append(ResultFile& part) {
  flush();
  part.flush();
  off_t offset = 0;
  // The kernel copies between files of one file system without passing the text through
  // this process; where it cannot, the text is read and written in buffer-sized pieces.
  for (;;) {
    const ssize_t copied =
        ::copy_file_range(part.descriptor_, &offset, descriptor_, nullptr, copiedAtOnce, 0);
    if (copied > 0) continue;
    if (copied == 0) return;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      fail("write", errno);
    }
    break;
  }
  std::string piece(bufferSize, '\0');
  for (;;) {
    const ssize_t got = ::pread(part.descriptor_, piece.data(), piece.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("write", errno);
    if (got == 0) return;
    writeAll(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    offset += got;
  }
}

void ResultFile::commit() {
  flush();
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) fail("write", errno);
  if (!exchangeWithOlderResult() && std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    fail("replace", errno);
  }
  clearPendingTemporary(pendingSlot_);
  committed_ = true;
}

// An older result is replaced by exchanging the two names, each step atomic, and then
// removing the older text under the temporary's name. Replacing it by rename instead makes
// ext4 write out the whole new file at once (its guard for programs that replace files
// without syncing): 0.6 s for a data file of 1.2 GB. Returns false, with nothing
// changed, where there is no older regular file or the file system cannot exchange names.
bool ResultFile::exchangeWithOlderResult() {
  struct stat older {};
  if (::lstat(path_.c_str(), &older) != 0 || !S_ISREG(older.st_mode)) return false;
  if (::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) !=
      0) {
    return false;
  }
  if (::unlink(temporaryPath_.c_str()) == 0) return true;
  // Not the file it was a moment ago: the names go back, and rename says what is wrong.
  ::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE);
  return false;
}

void ResultFile::flush() {
  writeAll(buffer_);
  buffer_.clear();
}

// The system may take less than it is given, or be interrupted by a signal: go on
// until everything is written or a real error occurs.
void ResultFile::writeAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor_, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write", errno);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void ResultFile::fail(const std::string& action, int error) {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  ::unlink(temporaryPath_.c_str());
  clearPendingTemporary(pendingSlot_);
  throw RunError(failure(action, path_, error));
}
