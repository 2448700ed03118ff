// Result folders made ahead of a run: gone again after a failed run unless something was
// put in them, kept after a run that got through; folders that were there stay.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/madefolders.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchDir;
using testsupport::writeFile;

TEST(MadeFolders, ARunThatFailsRemovesTheEmptyFoldersItMadeAndNoOthers) {
  const ScratchDir scratch;
  const fs::path there = scratch.path() / "there";
  fs::create_directories(there);
  {
    MadeFolders made;
    std::error_code failed;
    made.make(there / "out" / "vtkFiles" / "Dalo", failed);
    ASSERT_FALSE(failed) << failed.message();
    made.make(there / "out" / "Matlab" / "Dalo", failed);
    ASSERT_FALSE(failed) << failed.message();
    EXPECT_TRUE(fs::is_directory(there / "out" / "Matlab" / "Dalo"));
    writeFile(there / "out" / "Matlab" / "Dalo" / "kept.dat", "not the run's to remove");
  }
  EXPECT_FALSE(fs::exists(there / "out" / "vtkFiles"));
  EXPECT_TRUE(fs::exists(there / "out" / "Matlab" / "Dalo" / "kept.dat"));
  EXPECT_TRUE(fs::is_directory(there));
}

TEST(MadeFolders, ARunThatGetsThroughKeepsThem) {
  const ScratchDir scratch;
  {
    MadeFolders made;
    std::error_code failed;
    made.make(scratch.path() / "out" / "vtkFiles", failed);
    made.keep();
  }
  EXPECT_TRUE(fs::is_directory(scratch.path() / "out" / "vtkFiles"));
}

TEST(MadeFolders, AFolderThatCannotBeMadeSaysWhy) {
  const ScratchDir scratch;
  writeFile(scratch.path() / "file", "");
  MadeFolders made;
  std::error_code failed;
  made.make(scratch.path() / "file" / "out", failed);
  EXPECT_TRUE(failed);
}

}  // namespace
