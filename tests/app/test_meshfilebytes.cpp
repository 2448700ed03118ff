// The size of a run's mesh files, told before the run starts (it decides whether the run
// restarts with huge pages): the files of a mesh level, of --nodes and --elements, or of
// a problem file's mesh; 0 when they cannot be told.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/poissonrun.h"
#include "support.h"

using namespace testsupport;

namespace {

TEST(MeshFileBytes, CountsTheFilesTheRunWillReadAndZeroWhenItCannotTell) {
  ScratchDir scratch;
  const std::filesystem::path folder = scratch.path() / "MeshData/Dalo_2D_tri_quad/Mesh3";
  std::filesystem::create_directories(folder);
  writeFile(folder / "Node_2D_tri_quad.dat", std::string(1000, 'n'));
  writeFile(folder / "Element_2D_tri_quad.dat", std::string(300, 'e'));
  writeFile(scratch.path() / "plate.toml",
            "[mesh]\nnodes = \"MeshData/Dalo_2D_tri_quad/Mesh3/Node_2D_tri_quad.dat\"\n"
            "elements = \"MeshData/Dalo_2D_tri_quad/Mesh3/Element_2D_tri_quad.dat\"\n"
            "[boundary.left]\nvalue = \"0\"\n");
  writeFile(scratch.path() / "broken.toml", "[mesh\n");
  RunOptions level;
  level.elemType = 1;
  level.elemDegree = 2;
  level.meshRefinement = 3;
  level.meshRoot = scratch.path().string();
  EXPECT_EQ(meshFileBytes(level), 1300u);
  RunOptions files;
  files.nodeFile = (folder / "Node_2D_tri_quad.dat").string();
  files.elementFile = (folder / "Element_2D_tri_quad.dat").string();
  EXPECT_EQ(meshFileBytes(files), 1300u);
  RunOptions problem;
  problem.problemFile = (scratch.path() / "plate.toml").string();
  EXPECT_EQ(meshFileBytes(problem), 1300u);
  RunOptions missingLevel = level;
  missingLevel.meshRefinement = 4;
  EXPECT_EQ(meshFileBytes(missingLevel), 0u);
  RunOptions broken;
  broken.problemFile = (scratch.path() / "broken.toml").string();
  EXPECT_EQ(meshFileBytes(broken), 0u);
}

}  // namespace
