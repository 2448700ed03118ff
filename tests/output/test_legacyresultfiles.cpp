// The result files begun before the solution is known, or written at the end with the
// Gauss points computed from the mesh: the same bytes as the writers that write them whole,
// for every element, with the Gauss points written band by band; and a run that fails on
// the way leaves the older results as they were and nothing else.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "output/legacyresultfiles.h"
#include "output/postprocess.h"
#include "support.h"
#include "systemsolve_meshes.h"

namespace {

namespace fs = std::filesystem;
using testmeshes::Grid;
using testmeshes::gridMesh;
using testmeshes::Rules;
using testsupport::filesBelow;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

// A turned and jittered grid: its coordinates go below 0 and past 1, so the widths of the
// numbers differ from band to band of Gauss points.
Mesh turnedMesh(const ElementKind& element) {
  Grid grid;
  grid.nx = 7;
  grid.ny = 5;
  grid.jitter = 0.3;
  grid.angle = 0.7;
  return gridMesh(element, grid);
}

// The solution u = 3x - y + 0.25 (any values do) and its gradients.
struct Solved {
  SystemSolve system;
  postProcess results;
};

Solved solvedOn(const Rules& rules, const Mesh& mesh) {
  Solved solved;
  solved.system.U =
      3.0 * mesh.X.col(0) - mesh.X.col(1) + Eigen::VectorXd::Constant(mesh.nOfNodes, 0.25);
  solved.results =
      solved.results.computeGradients(rules.gaussElem, rules.shapeFuncElem, solved.system, mesh);
  return solved;
}

TEST(GaussPointSection, BandByBandFromTheMeshIsTheTextOfTheComputedPoints) {
  Grid large;  // enough elements for a band to be computed on two threads
  large.nx = 48;
  large.ny = 44;
  large.jitter = 0.3;
  large.angle = 0.7;
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const Rules rules(element);
    for (const Mesh& mesh : {turnedMesh(element), gridMesh(element, large)}) {
      const Solved solved = solvedOn(rules, mesh);
      StringSink whole;
      writeDatGaussPointSection(whole, solved.results.X_gaussPoints);
      for (const Eigen::Index band : {1, 4, 35, 36, 1000, 5000}) {
        SCOPED_TRACE("elements per band " + std::to_string(band));
        for (const int threads : {1, 2}) {
          StringSink banded;
          writeDatGaussPointSection(banded, rules.gaussElem, mesh, threads, band);
          EXPECT_EQ(banded.text, whole.text);
        }
      }
    }
  }
}

// The two result paths below a folder.
struct Paths {
  std::string vtk;
  std::string dat;
  explicit Paths(const fs::path& folder)
      : vtk((folder / "result.vtk").string()), dat((folder / "result.dat").string()) {}
};

TEST(LegacyResultFiles, WriteTheBytesOfTheWholeFileWriters) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const ScratchDir scratch;
    const Rules rules(element);
    const Mesh mesh = turnedMesh(element);
    const Solved solved = solvedOn(rules, mesh);
    fs::create_directories(scratch.path() / "whole");
    fs::create_directories(scratch.path() / "ahead");
    const Paths whole(scratch.path() / "whole"), ahead(scratch.path() / "ahead");
    solved.results.createVTKfile(solved.system, solved.results, rules.gaussElem, mesh, whole.vtk);
    solved.results.createDATfile(solved.system, solved.results, rules.gaussElem, mesh, whole.dat);
    // Begun ahead, or written at the end from the gradients without their Gauss points.
    for (const bool writtenAhead : {true, false}) {
      SCOPED_TRACE(writtenAhead ? "ahead" : "at the end");
      postProcess results = solved.results;
      if (!writtenAhead) results.X_gaussPoints.resize(0, 2);
      {
        LegacyResultFiles files(mesh, rules.gaussElem, ahead.vtk, ahead.dat, writtenAhead);
        files.finishVtk(solved.system, results);
        files.finishDat(solved.system, results);
      }
      EXPECT_EQ(readFile(ahead.vtk), readFile(whole.vtk));
      EXPECT_EQ(readFile(ahead.dat), readFile(whole.dat));
      EXPECT_EQ(filesBelow(scratch.path() / "ahead"),
                (std::vector<std::string>{"result.dat", "result.vtk"}));
    }
  }
}

// Given up before the solution (the solve failed), or after the VTK file alone.
TEST(LegacyResultFiles, UnfinishedFilesLeaveTheOlderResultsAndNothingElse) {
  const ElementKind& element = elementCatalogue().back();
  const Rules rules(element);
  const Mesh mesh = turnedMesh(element);
  const Solved solved = solvedOn(rules, mesh);
  for (const bool vtkFinished : {false, true}) {
    SCOPED_TRACE(vtkFinished ? "VTK file finished" : "nothing finished");
    const ScratchDir scratch;
    const Paths paths(scratch.path());
    writeFile(paths.vtk, "older vtk");
    writeFile(paths.dat, "older dat");
    {
      LegacyResultFiles files(mesh, rules.gaussElem, paths.vtk, paths.dat);
      if (vtkFinished) files.finishVtk(solved.system, solved.results);
    }
    EXPECT_EQ(readFile(paths.dat), "older dat");
    EXPECT_EQ(readFile(paths.vtk) == "older vtk", !vtkFinished);
    EXPECT_EQ(filesBelow(scratch.path()), (std::vector<std::string>{"result.dat", "result.vtk"}));
  }
}

TEST(LegacyResultFiles, AFolderThatCannotTakeThemIsAnErrorAtOnce) {
  const ElementKind& element = elementCatalogue().front();
  const Rules rules(element);
  const Mesh mesh = turnedMesh(element);
  const ScratchDir scratch;
  const Paths paths(scratch.path() / "missing");
  try {
    LegacyResultFiles files(mesh, rules.gaussElem, paths.vtk, paths.dat);
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_NE(std::string(error.what()).find(paths.vtk), std::string::npos) << error.what();
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "missing"));
}

}  // namespace
