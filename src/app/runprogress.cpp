#include "app/runprogress.h"

#include <sys/resource.h>

#include <cstdio>

namespace {

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The first column of the stage table.
std::string padded(const std::string& text) {
  const std::size_t width = 24;
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text + ' ';
}

}  // namespace

RunProgress::RunProgress(bool verbose, std::ostream& out) : verbose_(verbose), out_(out) {}

void RunProgress::note(const std::string& text) {
  if (verbose_) out_ << "poisson: " << text << std::endl;
}

void RunProgress::start(const std::string& stage) {
  stage_ = stage;
  started_ = Clock::now();
}

void RunProgress::done(const std::string& size) {
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  times_.emplace_back(stage_, seconds);
  if (verbose_) {
    out_ << "poisson: " << stage_ << " done in " << formatted("%.3f", seconds) << " s: " << size
         << std::endl;
  }
}

void RunProgress::summary() {
  if (!verbose_) return;
  double total = 0.0;
  out_ << "poisson: stage times\n";
  for (const auto& [stage, seconds] : times_) {
    out_ << "  " << padded(stage) << formatted("%10.3f s", seconds) << '\n';
    total += seconds;
  }
  out_ << "  " << padded("total") << formatted("%10.3f s", total) << '\n';
  const double mebibytes = static_cast<double>(peakMemoryBytes()) / (1024.0 * 1024.0);
  out_ << "  " << padded("peak memory") << formatted("%10.1f MiB", mebibytes) << std::endl;
}

long long peakMemoryBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;  // Linux counts kibibytes
}
