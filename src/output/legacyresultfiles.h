#pragma once

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "element/gaussquadrature.h"
#include "mesh/mesh.h"
#include "output/postprocess.h"
#include "output/resultfile.h"
#include "system/systemsolve.h"

/// The legacy VTK file and the data file of a run, begun before the solution is known.
/// Their mesh sections (points, cells and cell types; nodes and elements; the Gauss
/// points) need only the mesh, so a thread of their own writes them while the run
/// assembles and solves, which leave a core free (they run on one thread each). The Gauss
/// points come last in the data file, after the gradients: they are written ahead to a
/// temporary file of their own beside the data file and copied in at the end. The text is
/// that of postProcess's writers, byte for byte. A file that is not finished (a failed run) is
/// removed with its temporary, and an existing result stays as it was.
class LegacyResultFiles {
 public:
  /// Creates both temporaries (throwing RunError when one cannot be created) and starts
  /// the mesh sections, or, when not `ahead`, leaves them to the finish... calls, which then
  /// write them on every core (the Gauss points too, computed from the mesh: the gradients'
  /// X_gaussPoints are not read). `mesh` and `gaussElem` must outlive this object.
  LegacyResultFiles(const Mesh& mesh, const GaussQuadrature& gaussElem, std::string vtkPath,
                    std::string datPath, bool ahead = true);
  /// Stops the mesh sections if they still run; the files not committed are removed.
  ~LegacyResultFiles();
  LegacyResultFiles(const LegacyResultFiles&) = delete;
  LegacyResultFiles& operator=(const LegacyResultFiles&) = delete;

  /// Waits for the mesh sections, then writes the solution sections of the VTK file and
  /// commits it. Throws RunError when the file cannot be written.
  void finishVtk(const SystemSolve& poissonSystem, const postProcess& processedResults);
  /// The same for the data file.
  void finishDat(const SystemSolve& poissonSystem, const postProcess& processedResults);

  const std::string& vtkPath() const { return vtkPath_; }
  const std::string& datPath() const { return datPath_; }

 private:
  void writeMeshSections();
  void waitForMeshSections();

  const Mesh& mesh_;
  const GaussQuadrature& gaussElem_;
  std::string vtkPath_;
  std::string datPath_;
  ResultFile vtk_;
  ResultFile dat_;
  std::optional<ResultFile> gaussPoints_;  ///< the data file's last section, written ahead
  std::atomic<bool> stop_{false};          ///< the run failed: the mesh sections end early
  std::exception_ptr failure_;             ///< what stopped the mesh sections, set by their thread
  std::thread thread_;
};
