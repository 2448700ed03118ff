// Meshes made and imported with Gmsh: Gmsh's local node order against the solver's,
// the unstructured meshes of the unit square of every element, the patch test solved
// on them, and `meshgen import` of Gmsh files, good and bad.

#include <gmsh.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "mesh/gmshmesh.h"
#include "mesh/mesh.h"
#include "mesh/meshboundary.h"
#include "support.h"
#include "systemsolve_meshes.h"

namespace {

namespace fs = std::filesystem;
using testsupport::binDir;
using testsupport::runProgram;
using testsupport::ScratchDir;

// Gmsh set up for the scope of a test that builds a model itself.
class GmshModel {
 public:
  GmshModel() {
    gmsh::initialize(0, nullptr, false);
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::model::add("test");
  }
  ~GmshModel() { gmsh::finalize(); }
  GmshModel(const GmshModel&) = delete;
  GmshModel& operator=(const GmshModel&) = delete;
};

// The catalogue's Gmsh code of each element is Gmsh's own for its family (serendipity
// quadrilaterals), and Gmsh's reference nodes of it are the solver's, in the same order:
// corners counter-clockwise, then the mid-side nodes edge by edge.
TEST(GmshMesh, GmshNumbersTheLocalNodesOfEveryElementAsTheSolverDoes) {
  GmshModel gmshSession;
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const std::string family = element.nOfCorners == 3 ? "Triangle" : "Quadrangle";
    EXPECT_EQ(element.gmshType,
              gmsh::model::mesh::getElementType(family, element.elementDegree, true));
    std::string name;
    int dim = 0, order = 0, nodes = 0, primaryNodes = 0;
    std::vector<double> reference;
    gmsh::model::mesh::getElementProperties(element.gmshType, name, dim, order, nodes, reference,
                                            primaryNodes);
    const GaussQuadrature ours(2, element.elementType, element.elementDegree);
    ASSERT_EQ(dim, 2);
    EXPECT_EQ(order, element.elementDegree);
    ASSERT_EQ(nodes, ours.nOfNodes);
    EXPECT_EQ(primaryNodes, element.nOfCorners);
    for (int k = 0; k < nodes; ++k) {
      EXPECT_EQ(reference[2 * k], ours.coordinates(k, 0)) << "node " << k + 1;
      EXPECT_EQ(reference[2 * k + 1], ours.coordinates(k, 1)) << "node " << k + 1;
    }
  }
}

double twiceSignedArea(const MeshTables& mesh, int e, int corners) {
  double sum = 0.0;
  for (int k = 0; k < corners; ++k) {
    const int p = mesh.T(e, k), q = mesh.T(e, (k + 1) % corners);
    sum += mesh.X(p, 0) * mesh.X(q, 1) - mesh.X(q, 0) * mesh.X(p, 1);
  }
  return sum;
}

// Every element counter-clockwise with its mid-side nodes halfway along its edges, the
// areas summing to 1, and the boundary found as a mesh of the unit square.
void expectUnitSquareMesh(const MeshTables& tables, const ElementKind& element) {
  const int corners = element.nOfCorners;
  EXPECT_EQ(tables.elemType, element.elementType);
  EXPECT_EQ(tables.elemDegree, element.elementDegree);
  ASSERT_EQ(tables.T.cols(),
            GaussQuadrature(2, element.elementType, element.elementDegree).nOfNodes);
  double area = 0.0, offMiddle = 0.0;
  int clockwise = 0;
  for (int e = 0; e < tables.T.rows(); ++e) {
    const double twiceArea = twiceSignedArea(tables, e, corners);
    clockwise += twiceArea > 0.0 ? 0 : 1;
    area += twiceArea / 2;
    for (int k = 0; element.elementDegree == 2 && k < corners; ++k) {
      const Eigen::RowVector2d a = tables.X.row(tables.T(e, k));
      const Eigen::RowVector2d b = tables.X.row(tables.T(e, (k + 1) % corners));
      offMiddle =
          std::max(offMiddle, (tables.X.row(tables.T(e, corners + k)) - (a + b) / 2).norm());
    }
  }
  EXPECT_EQ(clockwise, 0);
  EXPECT_LT(offMiddle, 1e-12);
  EXPECT_NEAR(area, 1.0, 1e-13);
  Mesh mesh;
  mesh.X = tables.X;
  mesh.T = tables.T.cast<double>();
  mesh.nOfNodes = static_cast<int>(mesh.X.rows());
  mesh.nOfElements = static_cast<int>(mesh.T.rows());
  findUnitSquareBoundary(mesh, GaussQuadrature(2, element.elementType, element.elementDegree),
                         MeshFileNames{"nodes", "elements"});
  EXPECT_GE(mesh.nOfNeumannFaces, 2);
}

TEST(GmshMesh, UnstructuredMeshesOfEveryElementCoverTheUnitSquare) {
  for (const ElementKind& element : elementCatalogue()) {
    for (double size : {0.5, 0.13, 0.04}) {
      SCOPED_TRACE(std::string(element.label) + ", size " + std::to_string(size));
      const MeshTables tables =
          generateUnitSquareMesh(element.elementType, element.elementDegree, size);
      expectUnitSquareMesh(tables, element);
      // About 1/size elements along each side: the target size is kept.
      const double elementsPerSide =
          std::sqrt(tables.T.rows() / (element.elementType == 1 ? 2.0 : 1.0));
      EXPECT_GT(elementsPerSide, 0.5 / size);
      EXPECT_LT(elementsPerSide, 2.5 / size + 1);
    }
  }
}

// A run of meshgen writing nodes.dat and elements.dat, then of the solver on them, in
// a scratch directory.
struct SolvedGmshMesh {
  SolvedGmshMesh(const ElementKind& element, const std::vector<std::string>& meshgenArgs,
                 const std::vector<std::string>& solverArgs = {}) {
    std::vector<std::string> args = meshgenArgs;
    args.insert(args.end(), {"nodes.dat", "elements.dat"});
    meshgen = runProgram(binDir() / "meshgen", scratch.path(), args);
    std::vector<std::string> options = {
        "--element", element.shapeWord, "--degree",      std::to_string(element.elementDegree),
        "--nodes",   "nodes.dat",       "--elements",    "elements.dat",
        "--name",    "nodes",           "--output-root", "."};
    options.insert(options.end(), solverArgs.begin(), solverArgs.end());
    solver = runProgram(binDir() / "poisson", scratch.path(), options);
    const std::string config = configurationName(element);
    if (solver.exitCode == 0) {
      data = testsupport::sectionsOf(
          testsupport::readFile(scratch.path() / "Matlab_Postprocessing" / ("Dalo" + config) /
                                ("Results" + config + "_nodes.dat")));
    }
  }
  ScratchDir scratch;
  testsupport::RunResult meshgen, solver;
  std::map<std::string, testsupport::Section> data;
};

// u = x to rounding at every node, the gradient (1, 0) at every Gauss point.
void expectPatchSolution(const SolvedGmshMesh& run) {
  ASSERT_EQ(run.meshgen.exitCode, 0) << run.meshgen.err;
  ASSERT_EQ(run.solver.exitCode, 0) << run.solver.err;
  const auto& nodes = run.data.at("NODES").rows;
  const auto& U = run.data.at("NODAL_SOLUTION_U").rows;
  ASSERT_EQ(U.size(), nodes.size());
  double uError = 0.0, gradientError = 0.0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    uError = std::max(uError, std::abs(U[i].at(0) - nodes[i].at(0)));
  }
  for (const auto& g : run.data.at("VELOCITY_VECTORS_AT_GAUSS_POINTS").rows) {
    gradientError = std::max({gradientError, std::abs(g.at(0) - 1.0), std::abs(g.at(1))});
  }
  EXPECT_LT(uError, 1e-12);
  EXPECT_LT(gradientError, 1e-11);
}

TEST(GmshMesh, PatchTestHoldsOnUnstructuredMeshesOfEveryElement) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    const SolvedGmshMesh run(element, {"gmsh", std::to_string(element.elementType),
                                       std::to_string(element.elementDegree), "0.07"});
    expectPatchSolution(run);
    EXPECT_GT(run.data.at("ELEMENTS").value, 200);
  }
}

// The value of one "name value" line of the --errors report.
double reported(const std::string& report, const std::string& name) {
  const std::size_t at = report.find(name + " ");
  return at == std::string::npos ? NAN : std::stod(report.substr(at + name.size() + 1));
}

// The smooth problem on unstructured meshes of element sizes 0.1, 0.05 and 0.025: with
// h = 1/sqrt(elements), the errors fall as h^(p+1) in L2 and h^p in H1, p the degree,
// as on the structured meshes.
TEST(GmshMesh, ErrorsOfTheSmoothProblemFallAtTheTheoreticalRates) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    std::vector<double> h, l2, h1;
    for (const char* size : {"0.1", "0.05", "0.025"}) {
      const SolvedGmshMesh run(element,
                               {"gmsh", std::to_string(element.elementType),
                                std::to_string(element.elementDegree), size},
                               {"--problem", "smooth", "--errors"});
      ASSERT_EQ(run.solver.exitCode, 0) << run.solver.err;
      h.push_back(1.0 / std::sqrt(reported(run.solver.out, "elements")));
      l2.push_back(reported(run.solver.out, "L2_error"));
      h1.push_back(reported(run.solver.out, "H1_error"));
    }
    for (std::size_t i = 1; i < h.size(); ++i) {
      const double l2Rate = std::log(l2[i - 1] / l2[i]) / std::log(h[i - 1] / h[i]);
      const double h1Rate = std::log(h1[i - 1] / h1[i]) / std::log(h[i - 1] / h[i]);
      EXPECT_NEAR(l2Rate, element.elementDegree + 1, 0.3) << "sizes " << i - 1 << " to " << i;
      EXPECT_NEAR(h1Rate, element.elementDegree, 0.3) << "sizes " << i - 1 << " to " << i;
    }
  }
}

// Gmsh models written as files for `meshgen import`.

// The curve loop of the rectangle [0, width] x [0, 1], counter-clockwise or clockwise.
int addRectangleLoop(double width, bool clockwise) {
  const double corners[4][2] = {{0, 0}, {width, 0}, {width, 1}, {0, 1}};
  std::vector<int> points, lines;
  for (const auto& p : corners) points.push_back(gmsh::model::geo::addPoint(p[0], p[1], 0, 0.3));
  for (int k = 0; k < 4; ++k) {
    lines.push_back(gmsh::model::geo::addLine(points[k], points[(k + 1) % 4]));
  }
  if (clockwise) lines = {-lines[3], -lines[2], -lines[1], -lines[0]};
  return gmsh::model::geo::addCurveLoop(lines);
}

void addRectangle(double width, bool clockwise) {
  gmsh::model::geo::addPlaneSurface({addRectangleLoop(width, clockwise)});
  gmsh::model::geo::synchronize();
}

// The unit square with a circular hole of radius 0.2 in the middle.
void addSquareWithHole() {
  const int outer = addRectangleLoop(1.0, false);
  const int centre = gmsh::model::geo::addPoint(0.5, 0.5, 0, 0.1);
  std::vector<int> points, arcs;
  const double ends[4][2] = {{0.7, 0.5}, {0.5, 0.7}, {0.3, 0.5}, {0.5, 0.3}};
  for (const auto& p : ends) points.push_back(gmsh::model::geo::addPoint(p[0], p[1], 0, 0.1));
  for (int k = 0; k < 4; ++k) {
    arcs.push_back(gmsh::model::geo::addCircleArc(points[k], centre, points[(k + 1) % 4]));
  }
  gmsh::model::geo::addPlaneSurface({outer, gmsh::model::geo::addCurveLoop(arcs)});
  gmsh::model::geo::synchronize();
}

// The unit square as two halves, the right one recombined into quadrilaterals.
void addHalfTrianglesHalfQuadrilaterals() {
  std::vector<int> p;
  const double points[6][2] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0, 1}};
  for (const auto& q : points) p.push_back(gmsh::model::geo::addPoint(q[0], q[1], 0, 0.2));
  const auto line = [&](int a, int b) { return gmsh::model::geo::addLine(p[a], p[b]); };
  const int bottomLeft = line(0, 1), bottomRight = line(1, 2), right = line(2, 3);
  const int topRight = line(3, 4), topLeft = line(4, 5), left = line(5, 0), middle = line(1, 4);
  gmsh::model::geo::addPlaneSurface(
      {gmsh::model::geo::addCurveLoop({bottomLeft, middle, topLeft, left})});
  const int rightHalf = gmsh::model::geo::addPlaneSurface(
      {gmsh::model::geo::addCurveLoop({bottomRight, right, topRight, -middle})});
  gmsh::model::geo::synchronize();
  gmsh::model::mesh::setRecombine(2, rightHalf);
}

// Writes `file` from a model built and meshed by `make`.
void writeGmshFile(const fs::path& file, const std::function<void()>& make) {
  GmshModel gmshSession;
  make();
  gmsh::write(file.string());
}

void meshSquare(int order, bool recombine, bool incomplete) {
  addRectangle(1.0, false);
  if (recombine) gmsh::option::setNumber("Mesh.RecombineAll", 1);
  gmsh::option::setNumber("Mesh.SecondOrderIncomplete", incomplete ? 1 : 0);
  gmsh::model::mesh::generate(2);
  if (order > 1) gmsh::model::mesh::setOrder(order);
}

Eigen::Vector3d nodeAt(std::size_t tag) {
  std::vector<double> xyz, parametric;
  gmsh::model::mesh::getNode(tag, xyz, parametric);
  return {xyz[0], xyz[1], xyz[2]};
}

// A square written clockwise, with extra nodes no surface element uses (a point of its
// own) and Gmsh's line elements on the boundary: the import keeps the surface elements,
// turns them counter-clockwise and solves the patch test.
TEST(GmshImport, SurfaceElementsOfAGmshFileAreImportedCounterClockwise) {
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    ScratchDir files;
    const fs::path msh = files.path() / "square.msh";
    writeGmshFile(msh, [&] {
      addRectangle(1.0, true);
      gmsh::model::geo::addPoint(2, 2, 0);
      gmsh::model::geo::synchronize();
      if (element.elementType == 0) gmsh::option::setNumber("Mesh.RecombineAll", 1);
      gmsh::option::setNumber("Mesh.SecondOrderIncomplete", 1);
      gmsh::model::mesh::generate(2);
      if (element.elementDegree == 2) gmsh::model::mesh::setOrder(2);
      std::vector<int> types;
      std::vector<std::vector<std::size_t>> tags, nodes;
      gmsh::model::mesh::getElements(types, tags, nodes, 2);
      const Eigen::Vector3d a = nodeAt(nodes[0][0]), b = nodeAt(nodes[0][1]),
                            d = nodeAt(nodes[0][2]);
      EXPECT_LT((b - a).cross(d - a)(2), 0.0) << "the written elements are clockwise";
    });
    expectUnitSquareMesh(importGmshMesh(msh.string()), element);
    expectPatchSolution(SolvedGmshMesh(element, {"import", msh.string()}));
  }
}

// A run of `meshgen import` that must fail: its one line on standard error, and what it wrote.
struct FailedImport {
  explicit FailedImport(const fs::path& file) {
    const auto run = runProgram(binDir() / "meshgen", scratch.path(),
                                {"import", file.string(), "out/nodes.dat", "out/elements.dat"});
    exitCode = run.exitCode;
    err = run.err;
    wroteNothing = !fs::exists(scratch.path() / "out");
  }
  ScratchDir scratch;
  int exitCode;
  std::string err;
  bool wroteNothing;
};

TEST(GmshImport, FilesOtherThanOneKindOfStraightElementsOfTheSquareAreRefused) {
  const std::string elementKinds =
      " elements are not supported: a mesh has 3-node or 6-node triangles, or 4-node or 8-node "
      "quadrilaterals";
  struct Case {
    const char* label;
    std::function<void()> make;  ///< builds and meshes the model; none: the file is `text`
    std::string text;
    std::string message;  ///< the start of the message after the file name
  };
  const Case cases[] = {
      {"triangles and quadrilaterals",
       [] {
         addHalfTrianglesHalfQuadrilaterals();
         gmsh::model::mesh::generate(2);
       },
       "", ": mixes Triangle 3 and Quadrilateral 4 elements; a mesh has elements of one kind"},
      {"9-node quadrilaterals", [] { meshSquare(2, true, false); }, "",
       ": Quadrilateral 9" + elementKinds +
           " (Gmsh makes 8-node ones with Mesh.SecondOrderIncomplete = 1)"},
      {"cubic triangles", [] { meshSquare(3, false, false); }, "", ": Triangle 10" + elementKinds},
      {"6-node triangles curved around a hole",
       [] {
         addSquareWithHole();
         gmsh::model::mesh::generate(2);
         gmsh::model::mesh::setOrder(2);
       },
       "", ": element "},
      {"tetrahedra",
       [] {
         gmsh::model::occ::addBox(0, 0, 0, 1, 1, 1);
         gmsh::model::occ::synchronize();
         gmsh::model::mesh::generate(3);
       },
       "", ": holds three-dimensional elements (Tetrahedron 4)"},
      {"triangles in the plane z = 0.5",
       [] {
         addRectangle(1.0, false);
         gmsh::model::geo::translate({{2, 1}}, 0, 0, 0.5);
         gmsh::model::geo::synchronize();
         gmsh::model::mesh::generate(2);
       },
       "", ": node "},
      {"boundary lines only",
       [] {
         addRectangle(1.0, false);
         gmsh::model::mesh::generate(1);
       },
       "", ": holds no two-dimensional elements"},
      {"triangles of [0, 2] x [0, 1]",
       [] {
         addRectangle(2.0, false);
         gmsh::model::mesh::generate(2);
       },
       "", " is not a mesh of the unit square, so nothing was written: out/nodes.dat:"},
      {"text that is no mesh", nullptr, "this is not a mesh\n", ": Gmsh: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir files;
    const fs::path msh = files.path() / "input.msh";
    if (c.make) writeGmshFile(msh, c.make);
    if (!c.make) testsupport::writeFile(msh, c.text);
    const FailedImport run(msh);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("meshgen: error: " + msh.string() + c.message, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.wroteNothing);
  }
}

TEST(GmshImport, MissingFileIsNamed) {
  ScratchDir files;
  const FailedImport run(files.path() / "none.msh");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "meshgen: error: " + (files.path() / "none.msh").string() +
                         ": cannot open the Gmsh file\n");
  EXPECT_TRUE(run.wroteNothing);
}

// `meshgen import` of a good Gmsh file refuses output paths it cannot write as a pair:
// one file named twice or through a link (it once ended up holding the elements only),
// and a folder where the element file goes. The files there keep what they held, and
// nothing else is written.
TEST(GmshImport, OutputPathsThatCannotHoldThePairAreRefused) {
  struct Case {
    const char* nodes;
    const char* elements;
    std::string message;
  };
  const std::string oneFile = "the node file and the element file must differ: ";
  const Case cases[] = {
      {"mesh.dat", "mesh.dat",
       oneFile + "mesh.dat and mesh.dat are one file, so nothing was written"},
      {"mesh.dat", "link.dat",
       oneFile + "mesh.dat and link.dat are one file, so nothing was written"},
      {"nodes.dat", "folder", "cannot write folder: it exists and is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nodes) + " " + c.elements);
    ScratchDir files;
    writeGmshFile(files.path() / "square.msh", [] { meshSquare(1, false, false); });
    testsupport::writeFile(files.path() / "mesh.dat", "kept\n");
    fs::create_symlink("mesh.dat", files.path() / "link.dat");
    fs::create_directory(files.path() / "folder");
    const auto run = runProgram(binDir() / "meshgen", files.path(),
                                {"import", "square.msh", c.nodes, c.elements});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "meshgen: error: " + c.message + "\n");
    EXPECT_EQ(testsupport::readFile(files.path() / "mesh.dat"), "kept\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(files.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "link.dat", "mesh.dat", "square.msh"}));
    EXPECT_TRUE(fs::is_empty(files.path() / "folder"));
  }
}

// Linear triangles around a circular hole are a mesh of the unit square with a hole.
TEST(GmshImport, LinearTrianglesAroundAHoleAreImported) {
  ScratchDir files;
  const fs::path msh = files.path() / "holed.msh";
  writeGmshFile(msh, [] {
    addSquareWithHole();
    gmsh::model::mesh::generate(2);
  });
  const MeshTables tables = importGmshMesh(msh.string());
  EXPECT_EQ(tables.elemType, 1);
  EXPECT_EQ(tables.elemDegree, 1);
  const auto run = runProgram(binDir() / "meshgen", files.path(),
                              {"import", msh.string(), "nodes.dat", "elements.dat"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(files.path() / "elements.dat"));
}

}  // namespace

namespace {

// Gmsh and the hundred libraries it brings are loaded only when a Gmsh file is read or
// made: a run that reads none starts without them.
TEST(GmshModule, ThePoissonProgramStartsWithoutGmsh) {
  const testsupport::RunResult ldd =
      runProgram("/usr/bin/ldd", testsupport::sourceDir(), {(binDir() / "poisson").string()});
  ASSERT_EQ(ldd.exitCode, 0) << ldd.err;
  EXPECT_NE(ldd.out.find("libstdc++"), std::string::npos) << ldd.out;  // the listing is real
  EXPECT_EQ(ldd.out.find("libgmsh"), std::string::npos) << ldd.out;
}

}  // namespace
