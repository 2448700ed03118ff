/*
 * Times the stages of a run by scope: a stage reads the steady clock when it is made and hands its
 * name and elapsed seconds to its progress object once, through done or else through its
 * destructor. Both ways end in record, which appends to the list that summary adds up. A stage
 * must therefore not outlive its progress object, and one still open when summary runs is absent
 * from the table and the total.
 */
#include "app/runprogress.h"

#include <sys/resource.h>

#include <cstdio>
#include <utility>

namespace {

// The result holds at most 63 characters: snprintf cuts longer text instead of writing past the
// buffer.
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The first column of the stage table.
std::string padded(const std::string& text) {
  // A name of 24 characters or more still gets one space, so it never touches the number after it.
  const std::size_t width = 24;
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text + ' ';
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

RunProgress::RunProgress(bool verbose, std::ostream& out) : verbose_(verbose), out_(out) {}

void RunProgress::note(const std::string& text) {
  if (verbose_) out_ << "poisson: " << text << std::endl;
}

RunProgress::Stage::Stage(RunProgress& progress, std::string name)
    : progress_(progress), name_(std::move(name)), started_(Clock::now()) {}

RunProgress::Stage::~Stage() {
  if (!ended_) progress_.record(name_, secondsSince(started_), nullptr);
}

void RunProgress::Stage::done(const std::string& size) {
  // A second call changes nothing, so the first size and time stand.
  if (ended_) return;
  ended_ = true;
  progress_.record(name_, secondsSince(started_), &size);
}

// A stage with a size was done and is reported; one without was left by an error.
void RunProgress::record(const std::string& name, double seconds, const std::string* size) {
  times_.emplace_back(name, seconds);
  if (verbose_ && size != nullptr) {
    out_ << "poisson: " << name << " done in " << formatted("%.3f", seconds) << " s: " << *size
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
