/*
 * Formats the text that depends only on the mesh on one background thread while the caller
 * computes the solution. Each finish call first joins that thread, then appends what needs the
 * solution and commits its file. Until the join the thread alone writes to the files, and whether
 * gaussPoints_ holds a value records which mode the constructor chose.
 */
#include "output/legacyresultfiles.h"

#include <utility>

namespace {

// Thrown by StoppableSink when the files are given up.
struct Stopped {};

// Passes text on to a result file until told to stop.
class StoppableSink : public TextSink {
 public:
  StoppableSink(TextSink& file, const std::atomic<bool>& stop) : file_(file), stop_(stop) {}
  void write(std::string_view text) override {
    // Checked once per piece of text, so a stop takes effect at the writer's next write.
    if (stop_.load(std::memory_order_relaxed)) throw Stopped{};
    file_.write(text);
  }

 private:
  TextSink& file_;
  const std::atomic<bool>& stop_;
};

}  // namespace

LegacyResultFiles::LegacyResultFiles(const Mesh& mesh, const GaussQuadrature& gaussElem,
                                     std::string vtkPath, std::string datPath, bool ahead)
    : mesh_(mesh),
      gaussElem_(gaussElem),
      vtkPath_(std::move(vtkPath)),
      datPath_(std::move(datPath)),
      vtk_(vtkPath_),
      dat_(datPath_) {
  if (!ahead) return;
  gaussPoints_.emplace(datPath_, ResultFile::Scratch{});
  try {
    thread_ = std::thread([this] { writeMeshSections(); });
  } catch (const std::system_error&) {
    writeMeshSections();  // no thread to be had: the sections are written now
  }
}

LegacyResultFiles::~LegacyResultFiles() {
  stop_.store(true, std::memory_order_relaxed);
  // The thread uses members of this object, so it must end before they are destroyed.
  if (thread_.joinable()) thread_.join();
}

// One formatting thread: the other cores belong to the run.
void LegacyResultFiles::writeMeshSections() {
  try {
    StoppableSink vtk(vtk_, stop_), dat(dat_, stop_), gaussPoints(*gaussPoints_, stop_);
    writeVtkMeshSections(vtk, gaussElem_, mesh_, 1);
    writeDatMeshSections(dat, gaussElem_, mesh_, 1);
    writeDatGaussPointSection(gaussPoints, gaussElem_, mesh_, 1);
  } catch (const Stopped&) {
  } catch (...) {
    // An exception leaving the thread's function would terminate the program, so it is kept for
    // the caller's thread.
    failure_ = std::current_exception();
  }
}

void LegacyResultFiles::waitForMeshSections() {
  // The join makes failure_ readable without a lock; a second finish call skips it and meets the
  // same failure.
  if (thread_.joinable()) thread_.join();
  if (failure_) std::rethrow_exception(failure_);
}

void LegacyResultFiles::finishVtk(const SystemSolve& poissonSystem,
                                  const postProcess& processedResults) {
  waitForMeshSections();
  // Empty means nothing was written ahead, so the mesh sections must go in first.
  if (!gaussPoints_) writeVtkMeshSections(vtk_, gaussElem_, mesh_);
  writeVtkSolutionSections(vtk_, poissonSystem, processedResults, gaussElem_, mesh_);
  vtk_.commit();
}

void LegacyResultFiles::finishDat(const SystemSolve& poissonSystem,
                                  const postProcess& processedResults) {
  waitForMeshSections();
  if (!gaussPoints_) writeDatMeshSections(dat_, gaussElem_, mesh_);
  writeDatSolutionSections(dat_, poissonSystem, processedResults, mesh_);
  if (gaussPoints_) {
    dat_.append(*gaussPoints_);
  } else {
    writeDatGaussPointSection(dat_, gaussElem_, mesh_);
  }
  dat_.commit();
}
