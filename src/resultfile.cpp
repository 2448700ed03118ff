#include "resultfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "runerror.h"

namespace {

// Text is handed to the system in pieces of about this size.
constexpr std::size_t bufferSize = 1 << 20;

std::string failure(const std::string& action, const std::string& path, int error) {
  return "cannot " + action + " result file " + path + ": " + std::strerror(error);
}

}  // namespace

ResultFile::ResultFile(std::string path)
    : path_(std::move(path)), temporaryPath_(path_ + "." + std::to_string(::getpid()) + ".tmp") {
  descriptor_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor_ < 0) throw RunError(failure("create", path_, errno));
  buffer_.reserve(bufferSize);
}

ResultFile::~ResultFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!committed_) ::unlink(temporaryPath_.c_str());
}

void ResultFile::write(std::string_view text) {
  if (buffer_.size() + text.size() > bufferSize) flush();
  if (text.size() >= bufferSize) {
    writeAll(text);
  } else {
    buffer_.append(text);
  }
}

void ResultFile::commit() {
  flush();
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) fail("write", errno);
  if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) fail("replace", errno);
  committed_ = true;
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
  throw RunError(failure(action, path_, error));
}
