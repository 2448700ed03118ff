/*
 * Creates a path level by level and records just the levels it created, so the destructor spares
 * folders that existed before.
 */
#include "app/madefolders.h"

namespace fs = std::filesystem;

MadeFolders::~MadeFolders() {
  std::error_code ignored;  // a folder that is not empty, or gone, stays as it is
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) fs::remove(*folder, ignored);
}

void MadeFolders::make(const fs::path& folder, std::error_code& failed) {
  std::vector<fs::path> missing;
  for (fs::path path = folder; !path.empty() && !fs::exists(path, failed);
       path = path.parent_path()) {
    missing.push_back(path);
    // A root is its own parent; without this the loop would not end.
    if (path == path.parent_path()) break;
  }
  failed.clear();
  for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
    // False without an error means the folder exists by now: it is not noted.
    if (fs::create_directory(*path, failed)) {
      made_.push_back(*path);
    } else if (failed) {
      return;
    }
  }
}
