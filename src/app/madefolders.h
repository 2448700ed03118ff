#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

/// Folders made for a run's results before the run knows it will get that far: a run that
/// fails removes again those it made, so that it leaves nothing behind, as a run that
/// fails before it writes.
class MadeFolders {
 public:
  MadeFolders() = default;
  /// Removes the folders made, deepest first, each only when it is empty, unless `keep`
  /// was called.
  ~MadeFolders();
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

  /// Makes `folder` and its missing parents, noting each one made; `failed` says why
  /// one could not be made.
  void make(const std::filesystem::path& folder, std::error_code& failed);
  /// The run got through: the folders stay.
  void keep() { made_.clear(); }

 private:
  std::vector<std::filesystem::path> made_;  ///< in the order made: parents first
};
