// Whole runs with --problem-file: the model problem restated in a problem file gives the
// built-in run's files byte for byte; a linear solution is reproduced with value, flux and
// Robin boundaries chosen by name and by predicate; manufactured solutions on an L-shaped
// domain and on a plate with a curved hole converge at the elements' rates; and bad
// problem files are refused with their file and line, with nothing written.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "mesh/gmshmesh.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::binDir;
using testsupport::filesBelow;
using testsupport::largestErrorAgainstX;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::ScratchDir;
using testsupport::sourceDir;
using testsupport::writeFile;

fs::path poisson() { return binDir() / "poisson"; }

// The node and element files of a level of the shipped meshes.
struct LevelFiles {
  fs::path nodes, elements;
};

LevelFiles levelFiles(const ElementKind& element, int level) {
  const fs::path folder = sourceDir() / "MeshData" / ("Dalo" + configurationName(element)) /
                          ("Mesh" + std::to_string(level));
  return {folder / ("Node" + configurationName(element) + ".dat"),
          folder / ("Element" + configurationName(element) + ".dat")};
}

std::string meshTable(const LevelFiles& files) {
  return "[mesh]\nnodes = \"" + files.nodes.string() + "\"\nelements = \"" +
         files.elements.string() + "\"\n";
}

TEST(ProblemFile, TheModelProblemRestatedGivesTheBuiltInRunsFilesByteForByte) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const LevelFiles files = levelFiles(element, 3);
    const ScratchDir scratch;
    writeFile(scratch.path() / "model.toml",
              "conductivity = 1\nsource = 0\nexact = \"x\"\n" + meshTable(files) +
                  "[boundary.left]\nflux = -1\n[boundary.right]\nflux = 1\n");
    const auto fromFile = runProgram(poisson(), scratch.path(),
                                     {"--problem-file", "model.toml", "--output-root", "file"});
    const auto builtIn = runProgram(
        poisson(), scratch.path(),
        {"--problem", "model", "--element", element.shapeWord, "--degree",
         std::to_string(element.elementDegree), "--nodes", files.nodes.string(), "--elements",
         files.elements.string(), "--name", "model", "--output-root", "builtin"});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    ASSERT_EQ(builtIn.exitCode, 0) << builtIn.err;
    EXPECT_EQ(fromFile.out + fromFile.err, "");
    const std::vector<std::string> written = filesBelow(scratch.path() / "file");
    ASSERT_EQ(written, filesBelow(scratch.path() / "builtin"));
    ASSERT_EQ(written.size(), 2u);
    for (const std::string& file : written) {
      EXPECT_TRUE(readFile(scratch.path() / "file" / file) ==
                  readFile(scratch.path() / "builtin" / file))
          << file;
    }
  }
}

// u = x with k = 2: the value u = x on the left (by name), the flux 0 on the bottom (by a
// predicate), nothing on the top, and on the right the Robin condition k du/dx + 3 u =
// 2 + 3 x. Every element reproduces a linear u, so any fault in a condition's load or
// matrix shows at rounding.
// u = x with k = 2: on the right, n = (1, 0) and k du/dn + 3u = 2 + 3x; on the left,
// n = (-1, 0) and k du/dn + 3u = -2 + 3x. The Robin terms alone hold the solution too.
TEST(ProblemFile, ALinearSolutionIsReproducedWithValueFluxAndRobinBoundaries) {
  const std::string right = "[boundary.right]\nrobin = { a = 3, g = \"2 + 3*x\" }\n";
  const std::string floor = "[boundary.floor]\nwhere = \"y < 1e-9\"\nflux = 0\n";
  const std::vector<std::pair<const char*, std::string>> problems = {
      {"value, flux and Robin", "[boundary.left]\nvalue = \"x\"\n" + right + floor},
      {"Robin only", "[boundary.left]\nrobin = { a = 3, g = \"-2 + 3*x\" }\n" + right},
  };
  for (const auto& [what, conditions] : problems) {
    for (const ElementKind& element : elementCatalogue()) {
      SCOPED_TRACE(std::string(what) + ", " + element.label);
      const ScratchDir scratch;
      writeFile(scratch.path() / "linear.toml",  // the top: zero flux, unnamed
                "conductivity = 2\n" + conditions + meshTable(levelFiles(element, 2)));
      const auto run = runProgram(poisson(), scratch.path(),
                                  {"--problem-file", "linear.toml", "--output-root", "."});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const fs::path data = scratch.path() / "Matlab_Postprocessing" /
                            ("Dalo" + configurationName(element)) /
                            ("Results" + configurationName(element) + "_linear.dat");
      EXPECT_LT(largestErrorAgainstX(data), 1e-12);
    }
  }
}

// A problem file in the scratch folder with the given text, run; its exit status and
// standard error, and whether anything was written.
struct Refusal {
  int exitCode;
  std::string err;
  bool wroteNothing;
};

Refusal runBadFile(const std::string& text) {
  const ScratchDir scratch;
  writeFile(scratch.path() / "bad.toml", text);
  const auto run =
      runProgram(poisson(), scratch.path(), {"--problem-file", "bad.toml", "--output-root", "out"});
  return {run.exitCode, run.err, !fs::exists(scratch.path() / "out")};
}

TEST(ProblemFile, BadProblemFilesAreRefusedWithFileAndLineAndNothingWritten) {
  const std::string mesh = meshTable(levelFiles(elementCatalogue().front(), 1));
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"syntax error", "source = \"1\n" + mesh, "bad.toml:1: "},
      {"unknown key", "sauce = 1\n" + mesh, "bad.toml:1: unknown key \"sauce\" at the top level"},
      {"formula error", "source = \"2*(x\"\n" + mesh,
       "bad.toml:1 (source): the formula \"2*(x\" does not parse: "},
      {"unknown variable", "conductivity = \"1 + z\"\n" + mesh,
       "bad.toml:1 (conductivity): the formula \"1 + z\" does not parse: "},
      {"NaN at a point",
       "conductivity = \"sqrt(x - 0.5)\"\n" + mesh + "[boundary.left]\nvalue = 0\n",
       "bad.toml:1 (conductivity): the formula \"sqrt(x - 0.5)\" gives not a number at ("},
      {"unknown boundary name", mesh + "[boundary.inlet]\nvalue = 0\n",
       "bad.toml:4: boundary \"inlet\" is no physical curve and no side (left, right, bottom, "
       "top); the mesh has no physical curves; or give where = \"...\" to pick its edges by "
       "place"},
      {"boundary named twice", mesh + "[boundary.left]\nvalue = 0\n[boundary.left]\nflux = 1\n",
       "bad.toml:6: "},
      {"a value on no node", mesh + "[boundary.left]\nwhere = \"x > 5\"\nvalue = 0\n",
       "bad.toml:4: boundary \"left\" holds no boundary edge of the mesh"},
      {"two conditions on one edge",
       mesh + "[boundary.left]\nvalue = 0\n[boundary.west]\nwhere = \"x < 0.5\"\nflux = 1\n",
       "bad.toml:6: boundary \"west\" claims the boundary edge from node "},
      {"no condition kind", mesh + "[boundary.left]\nwhere = \"x < 1\"\n",
       "bad.toml:4: boundary left needs exactly one of value, flux or robin"},
      {"no mesh", "source = 1\n", "bad.toml:1: a problem file needs a [mesh] table"},
      {"a name that leaves the result folder", "name = \"../escaped\"\n" + mesh,
       "bad.toml:1: name must be a file name part without '/'"},
      {"missing mesh file", "[mesh]\nfile = \"none.msh\"\n", "none.msh: cannot open"},
      {"degree asked against the file", mesh + "degree = 2\n", "; the problem file asks for "},
      {"Robin with a = 0 and no value",
       mesh + "[boundary.left]\nrobin = { a = 0, g = -1 }\n[boundary.right]\nrobin = { a = \"0\", "
              "g = 1 }\n",
       "poisson: error: the linear system is singular: the mesh has no Dirichlet node, and a is "
       "zero on every Robin face (there the condition is a flux)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Refusal refusal = runBadFile(c.text);
    EXPECT_EQ(refusal.exitCode, 1);
    EXPECT_NE(refusal.err.find(c.message), std::string::npos) << refusal.err;
    EXPECT_TRUE(refusal.wroteNothing);
  }
}

TEST(ProblemFile, TheMeshDecidesTheElementAndAClashingOptionIsRefused) {
  const ScratchDir scratch;
  writeFile(scratch.path() / "p.toml",
            meshTable(levelFiles(elementCatalogue().back(), 1)) + "[boundary.left]\nvalue = 0\n");
  const ElementKind& other = elementCatalogue().front();
  const auto run = runProgram(poisson(), scratch.path(),
                              {"--problem-file", "p.toml", "--element", other.shapeWord, "--degree",
                               std::to_string(other.elementDegree), "--output-root", "out"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(std::string("holds ") + elementCatalogue().back().label + "s; --element " +
                         other.shapeWord),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(scratch.path() / "out"));
}

TEST(ProblemFile, ErrorsWithoutAnExactSolutionAreRefused) {
  const ScratchDir scratch;
  writeFile(scratch.path() / "p.toml",
            meshTable(levelFiles(elementCatalogue().front(), 1)) + "[boundary.left]\nvalue = 0\n");
  const auto run = runProgram(poisson(), scratch.path(),
                              {"--problem-file", "p.toml", "--errors", "--output-root", "out"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("--errors needs the exact solution"), std::string::npos) << run.err;
}

// u = sin(x) e^y, k = 1 + x/2 on the domains of the examples, with value, flux and Robin
// boundaries mixed; the outward normals are written into each boundary's flux.
const char* const manufactured =
    "conductivity = \"1 + x/2\"\n"
    "source = \"cos(x)*exp(y)/2\"\n"
    "exact = \"sin(x)*exp(y)\"\n"
    "exact_gradient = [\"cos(x)*exp(y)\", \"sin(x)*exp(y)\"]\n"
    "[mesh]\nfile = \"mesh.msh\"\n"
    "[boundary.left]\nvalue = \"sin(x)*exp(y)\"\n"
    "[boundary.bottom]\nflux = \"-(1 + x/2)*sin(x)*exp(y)\"\n";

struct Domain {
  const char* geometry;  // below examples/
  std::string conditions;
};

const std::vector<Domain> domains = {
    {"lshape/lshape.geo",
     "[boundary.top]\nflux = \"(1 + x/2)*sin(x)*exp(y)\"\n"
     "[boundary.notch_vertical]\nflux = \"(1 + x/2)*cos(x)*exp(y)\"\n"
     "[boundary.notch_horizontal]\nrobin = { a = 2, g = \"(3 + x/2)*sin(x)*exp(y)\" }\n"
     "[boundary.right]\nrobin = { a = 1, g = \"(1 + x/2)*cos(x)*exp(y) + sin(x)*exp(y)\" }\n"},
    {"plate/plate.geo",
     "[boundary.right]\nvalue = \"sin(x)*exp(y)\"\n"
     "[boundary.top]\nrobin = { a = 1, g = \"(2 + x/2)*sin(x)*exp(y)\" }\n"
     "[boundary.hole]\n"
     "flux = \"-(1 + x/2)*(cos(x)*(x - 1) + sin(x)*(y - 0.5))*exp(y)/0.25\"\n"},
};

// The L2 and H1 errors of a run and its number of elements.
struct Errors {
  double elements, L2, H1;
};

Errors errorsOf(const std::string& out) {
  std::istringstream lines(out);
  Errors errors{};
  std::string name;
  double value = 0.0;
  while (lines >> name >> value) {
    if (name == "elements") errors.elements = value;
    if (name == "L2_error") errors.L2 = value;
    if (name == "H1_error") errors.H1 = value;
  }
  return errors;
}

// The least-squares slope of log(error) against log(h), h = 1/sqrt(elements).
double rate(const std::vector<Errors>& runs, double Errors::*error) {
  double mx = 0, my = 0;
  for (const Errors& e : runs) mx += -0.5 * std::log(e.elements), my += std::log(e.*error);
  mx /= runs.size(), my /= runs.size();
  double sxy = 0, sxx = 0;
  for (const Errors& e : runs) {
    const double dx = -0.5 * std::log(e.elements) - mx;
    sxy += dx * (std::log(e.*error) - my), sxx += dx * dx;
  }
  return sxy / sxx;
}

// Rates on unstructured meshes scatter around the theory: a fault lowers them, while a
// mesh that happens to suit the solution can raise them a little, so the band is wider
// above. The 8-node quadrilaterals are the exception: on quadrilaterals that are not
// parallelograms they lose up to an order as the mesh is refined (their shape functions
// then miss part of the quadratics), so they are held to what they reach here, 2.5 in L2
// and 1.6 in H1, and not to 3 and 2.
TEST(ProblemFile, ManufacturedSolutionsConvergeAtTheElementsRatesOnCurvedDomains) {
  for (const Domain& domain : domains) {
    for (const ElementKind& element : elementCatalogue()) {
      SCOPED_TRACE(std::string(domain.geometry) + ", " + element.label);
      std::vector<Errors> runs;
      for (double size : {0.1, 0.05, 0.025}) {
        const ScratchDir scratch;
        try {
          meshGeometryFile((sourceDir() / "examples" / domain.geometry).string(),
                           (scratch.path() / "mesh.msh").string(), element.elementType,
                           element.elementDegree, size);
        } catch (const std::runtime_error& error) {
          if (std::string(error.what()).find("without Gmsh") != std::string::npos)
            GTEST_SKIP() << error.what();
          throw;
        }
        writeFile(scratch.path() / "p.toml", manufactured + domain.conditions);
        const auto run = runProgram(poisson(), scratch.path(),
                                    {"--problem-file", "p.toml", "--errors", "--output-root", "."});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        runs.push_back(errorsOf(run.out));
      }
      const double p = element.elementDegree;
      const bool serendipity = element.nOfNodes == 8;
      EXPECT_GT(rate(runs, &Errors::L2), serendipity ? 2.5 : p + 1 - 0.15);
      EXPECT_LT(rate(runs, &Errors::L2), p + 1 + 0.35);
      EXPECT_GT(rate(runs, &Errors::H1), serendipity ? 1.6 : p - 0.15);
      EXPECT_LT(rate(runs, &Errors::H1), p + 0.35);
    }
  }
}

}  // namespace

namespace {

// The worked examples run as shipped, and the one with a known solution is solved to the
// accuracy of its mesh.
TEST(ProblemFile, TheExamplesRunAsShipped) {
  for (const char* example : {"lshape/lshape.toml", "plate/plate.toml", "mixed/mixed.toml"}) {
    SCOPED_TRACE(example);
    const ScratchDir scratch;
    const auto run = runProgram(
        poisson(), scratch.path(),
        {"--problem-file", (sourceDir() / "examples" / example).string(), "--output-root", "."});
    if (run.err.find("cannot read Gmsh files") != std::string::npos) GTEST_SKIP() << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(filesBelow(scratch.path()).size(), 2u);
  }
  const ScratchDir scratch;
  const auto mixed = runProgram(
      poisson(), scratch.path(),
      {"--problem-file", (sourceDir() / "examples/mixed/mixed.toml").string(), "--errors"});
  ASSERT_EQ(mixed.exitCode, 0) << mixed.err;
  EXPECT_LT(errorsOf(mixed.out).L2, 2e-5);
}

// meshgen geo writes the mesh of a geometry with its physical curves, which a problem file
// names; the line it prints gives the counts the run then reads.
TEST(ProblemFile, MeshgenMeshesAGeometryForAProblemFile) {
  const ScratchDir scratch;
  const auto made = runProgram(
      binDir() / "meshgen", scratch.path(),
      {"geo", "--element", "quad", "--degree", "1", "--size", "0.25", "--input",
       (sourceDir() / "examples/mixed/mixed.geo").string(), "--output", "rectangle.msh"});
  if (made.err.find("without Gmsh") != std::string::npos) GTEST_SKIP() << made.err;
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.out.rfind("meshgen: wrote ", 0), 0u) << made.out;
  EXPECT_NE(made.out.find(" elements to rectangle.msh\n"), std::string::npos) << made.out;
  writeFile(scratch.path() / "p.toml",
            "exact = \"2*x - y\"\n[mesh]\nfile = \"rectangle.msh\"\n"
            "[boundary.left]\nvalue = \"2*x - y\"\n[boundary.right]\nflux = 2\n"
            "[boundary.top]\nflux = -1\n[boundary.bottom]\nrobin = { a = 1, g = \"1 + 2*x\" }\n");
  const auto run =
      runProgram(poisson(), scratch.path(), {"--problem-file", "p.toml", "--errors", "-v"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_LT(errorsOf(run.out).L2, 1e-12);
  EXPECT_NE(run.err.find("flux faces"), std::string::npos);
}

}  // namespace
