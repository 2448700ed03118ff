// Post-processing on meshes built in memory: the Jacobian inverse against Eigen's general
// inverse, gradients and Gauss point coordinates (patch tests on distorted elements,
// quadratic fields, row order), the layout of both result files, the per-node vectors
// of the VTK file and what happens when a result file cannot be written.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "output/postprocess.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Eigen::MatrixXd;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::writeFile;

// One element configuration with its rule and shape functions.
struct Element {
  // Members are built in the order they are declared here, so the rule must stay above the shape
  // functions, which are made from it.
  GaussQuadrature gaussElem;
  ShapeFunctions shapeFuncElem;
  Element(int type, int degree) : gaussElem(2, type, degree), shapeFuncElem(gaussElem) {}
  explicit Element(const ElementKind& kind) : Element(kind.elementType, kind.elementDegree) {}
};

using Map = std::function<Eigen::RowVector2d(double xi, double eta)>;

// The label is more than trace text: the linear field test compares it with "curved" to skip one
// combination, so renaming that case would switch the skip off.
struct MapCase {
  const char* label;
  Map map;
};

// Maps of the reference element. The curved one adds a xi * eta term, which every
// element but the 3-node triangle represents exactly.
const MapCase mapCases[] = {
    {"sheared",
     [](double xi, double eta) {
       // Determinant 0.9 * 0.7 - 0.2 * 0.1 = 0.61, the same at every point, with the larger
       // entries on the diagonal.
       return Eigen::RowVector2d(0.3 + 0.9 * xi + 0.2 * eta, 0.1 + 0.1 * xi + 0.7 * eta);
     }},
    {"turned (pivoting)",
     [](double xi, double eta) {
       // The derivatives of x are 0.1 and -0.7, those of y 0.8 and 0.15. The leading 0.1 is
       // smaller than the other entry of its row and of its column, so an elimination that picks
       // the largest pivot has to swap. The determinant stays positive: 0.015 + 0.56 = 0.575.
       return Eigen::RowVector2d(0.3 + 0.1 * xi - 0.7 * eta, 0.2 + 0.8 * xi + 0.15 * eta);
     }},
    {"curved",
     [](double xi, double eta) {
       // The Jacobian varies from point to point here: its determinant is 0.61 - 0.041 xi + 0.043
       // eta, which stays above 0.5 for xi and eta between -1 and 1. An inverse computed at one
       // Gauss point and reused at the others would give wrong gradients.
       return Eigen::RowVector2d(0.3 + 0.9 * xi + 0.2 * eta + 0.05 * xi * eta,
                                 0.1 + 0.1 * xi + 0.7 * eta - 0.04 * xi * eta);
     }},
};

// One element whose nodes are the reference nodes moved by `map`.
Mesh oneElement(const GaussQuadrature& gaussElem, const Map& map) {
  Mesh mesh;
  mesh.nOfNodes = gaussElem.nOfNodes;
  mesh.nOfElements = 1;
  mesh.X.resize(mesh.nOfNodes, 2);
  mesh.T.resize(1, mesh.nOfNodes);
  for (int a = 0; a < mesh.nOfNodes; ++a) {
    mesh.X.row(a) = map(gaussElem.coordinates(a, 0), gaussElem.coordinates(a, 1));
    // Local and global node numbers coincide, so these meshes say nothing about the numbering; the
    // test with two triangles covers that.
    mesh.T(0, a) = a;
  }
  return mesh;
}

// Samples u at the nodes instead of solving anything. The gradients under test are then those of
// the interpolant, with no solver error mixed in.
SystemSolve nodalValues(const Mesh& mesh, const std::function<double(double, double)>& u) {
  SystemSolve poissonSystem;
  poissonSystem.U.resize(mesh.nOfNodes);
  for (int n = 0; n < mesh.nOfNodes; ++n) poissonSystem.U(n) = u(mesh.X(n, 0), mesh.X(n, 1));
  return poissonSystem;
}

// computeGradients hands its tables back in the returned object, so a default postProcess is
// enough to call it on.
postProcess gradientsOf(const Element& element, const SystemSolve& poissonSystem,
                        const Mesh& mesh) {
  postProcess processedResults;
  return processedResults.computeGradients(element.gaussElem, element.shapeFuncElem, poissonSystem,
                                           mesh);
}

// A linear field lies in the space of every element whatever the map, so the gradient must be (2,
// -3) at each Gauss point up to rounding. The constant 1 has to drop out.
TEST(Gradients, LinearFieldGivesItsGradientAtEveryGaussPointOfDistortedElements) {
  for (const ElementKind& kind : elementCatalogue()) {
    const Element element(kind);
    for (const MapCase& m : mapCases) {
      // The product xi * eta is 0 at all three corners, so the 3-node triangle never sees the
      // curved term. Its Gauss points would miss the mapped ones: at (1/3, 1/3) x would be off by
      // 0.05 / 9, about 0.006.
      if (kind.nOfNodes == 3 && std::string(m.label) == "curved") continue;
      SCOPED_TRACE(std::string(kind.label) + ", " + m.label);
      const Mesh mesh = oneElement(element.gaussElem, m.map);
      const SystemSolve u = nodalValues(mesh, [](double x, double y) { return 2 * x - 3 * y + 1; });
      const postProcess result = gradientsOf(element, u, mesh);
      // These stop the test before the loop reads rows or columns that do not exist.
      ASSERT_EQ(result.Ux.rows(), element.gaussElem.nOfGauss);
      ASSERT_EQ(result.Ux.cols(), 2);
      for (int g = 0; g < element.gaussElem.nOfGauss; ++g) {
        SCOPED_TRACE("Gauss point " + std::to_string(g));
        EXPECT_NEAR(result.Ux(g, 0), 2.0, 1e-12);
        EXPECT_NEAR(result.Ux(g, 1), -3.0, 1e-12);
        // The expected position comes from the map itself, while the computed one is interpolated
        // from the mapped nodes, so the two routes are independent.
        const Eigen::RowVector2d expected =
            m.map(element.gaussElem.gaussPoints(g, 0), element.gaussElem.gaussPoints(g, 1));
        EXPECT_NEAR(result.X_gaussPoints(g, 0), expected(0), 1e-14);
        EXPECT_NEAR(result.X_gaussPoints(g, 1), expected(1), 1e-14);
      }
    }
  }
}

TEST(Gradients, QuadraticElementsGiveTheExactGradientOfAQuadraticField) {
  for (const ElementKind& kind : elementCatalogue()) {
    if (kind.elementDegree != 2) continue;
    SCOPED_TRACE(kind.label);
    const Element element(kind);
    // The map has to be affine: under it x^2, xy and y^2 stay quadratic in xi and eta. With the
    // curved map they would contain (xi * eta)^2, which the 6-node triangle cannot represent. The
    // index picks the turned case, so reordering mapCases changes the map used here.
    const Mesh mesh = oneElement(element.gaussElem, mapCases[1].map);
    const SystemSolve u =
        nodalValues(mesh, [](double x, double y) { return x * x + x * y - y * y; });
    const postProcess result = gradientsOf(element, u, mesh);
    for (int g = 0; g < element.gaussElem.nOfGauss; ++g) {
      // The exact gradient (2x + y, x - 2y) is evaluated at the computed Gauss points, so a wrong
      // position would show up here as a wrong gradient too.
      const double x = result.X_gaussPoints(g, 0);
      const double y = result.X_gaussPoints(g, 1);
      EXPECT_NEAR(result.Ux(g, 0), 2 * x + y, 1e-12) << "Gauss point " << g;
      EXPECT_NEAR(result.Ux(g, 1), x - 2 * y, 1e-12) << "Gauss point " << g;
    }
  }
}

// Two separate triangles listed with their nodes out of order: rows 0-6 belong to the
// first element (u = x there), rows 7-13 to the second (u = y there).
TEST(Gradients, RowsAreElementMajorAndNodeNumbersAreZeroBasedRowsOfX) {
  const Element element(1, 2);
  Mesh mesh;
  mesh.nOfNodes = 12;
  mesh.nOfElements = 2;
  mesh.X.resize(12, 2);
  mesh.T.resize(2, 6);
  const double reference[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
  for (int a = 0; a < 6; ++a) {
    // Element 0 takes its nodes from the end of X and element 1 from the start, so code that
    // assumed ascending node numbers, or blocks of nodes in element order, would pick up the wrong
    // coordinates.
    mesh.X.row(11 - a) << reference[a][0], reference[a][1];     // element 0: nodes 11..6
    mesh.X.row(a) << 5 + reference[a][0], 5 + reference[a][1];  // element 1: nodes 0..5
    mesh.T(0, a) = 11 - a;
    mesh.T(1, a) = a;
  }
  SystemSolve u;
  u.U = mesh.X.col(0);
  // Nodes 0 to 5 belong to element 1 and are overwritten with y; nodes 6 to 11 keep x. The two
  // gradients, (1, 0) and (0, 1), therefore tell which element a row came from.
  u.U.head(6) = mesh.X.col(1).head(6);
  const postProcess result = gradientsOf(element, u, mesh);
  ASSERT_EQ(result.Ux.rows(), 14);
  for (int row = 0; row < 14; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const bool first = row < 7;
    EXPECT_NEAR(result.Ux(row, 0), first ? 1.0 : 0.0, 1e-12);
    EXPECT_NEAR(result.Ux(row, 1), first ? 0.0 : 1.0, 1e-12);
    // The second triangle is shifted by 5, so its x is at least 5 while the first one's is at most
    // 1, and 4 separates them. The positions must follow the same row order as the gradients.
    EXPECT_EQ(result.X_gaussPoints(row, 0) > 4, !first);
  }
}

// The tables need two columns even with no rows, because code using them may address columns 0 and
// 1 without asking whether there are elements.
TEST(Gradients, MeshWithoutElementsGivesEmptyTablesOfTwoColumns) {
  const Element element(1, 2);
  Mesh mesh;
  mesh.nOfNodes = 1;
  mesh.X = MatrixXd::Zero(1, 2);
  mesh.T.resize(0, 6);
  SystemSolve u;
  u.U = Eigen::VectorXd::Zero(1);
  const postProcess result = gradientsOf(element, u, mesh);
  EXPECT_EQ(result.Ux.rows(), 0);
  EXPECT_EQ(result.Ux.cols(), 2);
  EXPECT_EQ(result.X_gaussPoints.rows(), 0);
  EXPECT_EQ(result.X_gaussPoints.cols(), 2);
}

// The inputs of both writers, built by hand.
struct Results {
  Element element;
  Mesh mesh;
  SystemSolve poissonSystem;
  postProcess processedResults;
  Results(int type, int degree) : element(type, degree) {}
  // No path is passed, so the files go to default places below the working directory, named after
  // the element configuration and the mesh level. The VTK file is written first; an error there
  // leaves this function before the DAT file is begun.
  void writeBoth() const {
    processedResults.createVTKfile(poissonSystem, processedResults, element.gaussElem, mesh);
    processedResults.createDATfile(poissonSystem, processedResults, element.gaussElem, mesh);
  }
};

// The linear triangle (0, 0), (1, 0), (0, 1) with u = x, at level 3 and h = 0.5.
Results oneTriangle() {
  Results r(1, 1);
  r.mesh.nOfNodes = 3;
  r.mesh.nOfElements = 1;
  r.mesh.meshRefinement = 3;
  r.mesh.meshSize = 0.5;
  r.mesh.X.resize(3, 2);
  r.mesh.X << 0, 0, 1, 0, 0, 1;
  r.mesh.T.resize(1, 3);
  r.mesh.T << 0, 1, 2;
  r.poissonSystem.U = r.mesh.X.col(0);
  r.processedResults.Ux.resize(4, 2);
  // Gradients and Gauss points are typed in rather than computed, so the layout test does not
  // depend on computeGradients. Four rows stand for the four Gauss points of the one element.
  r.processedResults.Ux << 1, 0, 1, 0, 1, 0, 1, 0;
  r.processedResults.X_gaussPoints.resize(4, 2);
  r.processedResults.X_gaussPoints << 1.0 / 3, 1.0 / 3, 0.6, 0.2, 0.2, 0.6, 0.2, 0.2;
  return r;
}

// One node of quadratic triangles and no element, at level 0 and h = 1.
Results noElements() {
  Results r(1, 2);
  r.mesh.nOfNodes = 1;
  r.mesh.meshSize = 1.0;
  r.mesh.X.resize(1, 2);
  r.mesh.X << 0.25, 0.75;
  r.mesh.T.resize(0, 6);
  r.poissonSystem.U = Eigen::VectorXd::Constant(1, 0.25);
  r.processedResults.Ux.resize(0, 2);
  r.processedResults.X_gaussPoints.resize(0, 2);
  return r;
}

struct LayoutCase {
  const char* label;
  // A function rather than a finished object, so the inputs are built when the test calls it and
  // not while the table is initialised.
  Results (*results)();
  const char* vtkPath;
  const char* vtkText;
  const char* datPath;
  const char* datText;
};

// The two formats differ in ways a reader relies on. VTK cells carry their node count and
// zero-based numbers ("3 0 1 2", hence 4 integers in "CELLS 1 4"), the DAT file lists one-based
// numbers ("1 2 3"). The VTK vectors come one per node, the DAT ones one per Gauss point. An empty
// block still leaves its line break, and the text of the last block has no newline added after it.
const LayoutCase layoutCases[] = {
    {"one linear triangle", oneTriangle, "vtkFiles/Dalo_2D_tri_lin/Results_2D_tri_lin_Mesh3.vtk",
     "# vtk DataFile Version 1.0\n"
     "RESULTS\n"
     "ASCII\n"
     "\n"
     "DATASET UNSTRUCTURED_GRID\n"
     "\n"
     "POINTS 3 float\n"
     "0.0000000000000 0.0000000000000 0.0000000000000\n"
     "1.0000000000000 0.0000000000000 0.0000000000000\n"
     "0.0000000000000 1.0000000000000 0.0000000000000\n"
     "\n"
     "CELLS 1 4\n"
     "3 0 1 2\n"
     "\n"
     "CELL_TYPES 1\n"
     "5\n"
     "\n"
     "POINT_DATA 3\n"
     "SCALARS U float\n"
     "LOOKUP_TABLE default\n"
     "0.0000000000000\n"
     "1.0000000000000\n"
     "0.0000000000000\n"
     "VECTORS VELOCITY float\n"
     "1.0000000000000 0.0000000000000 0.0000000000000\n"
     "1.0000000000000 0.0000000000000 0.0000000000000\n"
     "1.0000000000000 0.0000000000000 0.0000000000000",
     "Matlab_Postprocessing/Dalo_2D_tri_lin/Results_2D_tri_lin_Mesh3.dat",
     "h_min 0.5000000000000\n"
     "NODES 3\n"
     "0.0000000000000 0.0000000000000\n"
     "1.0000000000000 0.0000000000000\n"
     "0.0000000000000 1.0000000000000\n"
     "NODES_PER_ELEMENT 3\n"
     "ELEMENTS 1\n"
     "1 2 3\n"
     "NODAL_SOLUTION_U 3\n"
     "0.0000000000000\n"
     "1.0000000000000\n"
     "0.0000000000000\n"
     "VELOCITY_VECTORS_AT_GAUSS_POINTS 4\n"
     "1.0000000000000 0.0000000000000\n"
     "1.0000000000000 0.0000000000000\n"
     "1.0000000000000 0.0000000000000\n"
     "1.0000000000000 0.0000000000000\n"
     "ALL_GAUSS_POINTS 4\n"
     "0.3333333333333 0.3333333333333\n"
     "0.6000000000000 0.2000000000000\n"
     "0.2000000000000 0.6000000000000\n"
     "0.2000000000000 0.2000000000000"},
    {"no elements", noElements, "vtkFiles/Dalo_2D_tri_quad/Results_2D_tri_quad_Mesh0.vtk",
     "# vtk DataFile Version 1.0\n"
     "RESULTS\n"
     "ASCII\n"
     "\n"
     "DATASET UNSTRUCTURED_GRID\n"
     "\n"
     "POINTS 1 float\n"
     "0.2500000000000 0.7500000000000 0.0000000000000\n"
     "\n"
     "CELLS 0 0\n"
     "\n"
     "\n"
     "CELL_TYPES 0\n"
     "\n"
     "\n"
     "POINT_DATA 1\n"
     "SCALARS U float\n"
     "LOOKUP_TABLE default\n"
     "0.2500000000000\n"
     "VECTORS VELOCITY float\n"
     "0.0000000000000 0.0000000000000 0.0000000000000",
     "Matlab_Postprocessing/Dalo_2D_tri_quad/Results_2D_tri_quad_Mesh0.dat",
     "h_min 1.0000000000000\n"
     "NODES 1\n"
     "0.2500000000000 0.7500000000000\n"
     "NODES_PER_ELEMENT 6\n"
     "ELEMENTS 0\n"
     "\n"
     "NODAL_SOLUTION_U 1\n"
     "0.2500000000000\n"
     "VELOCITY_VECTORS_AT_GAUSS_POINTS 0\n"
     "\n"
     "ALL_GAUSS_POINTS 0\n"},
};

// A scratch working directory with the result folders of the four configurations.
class InScratchDir : public ::testing::Test {
 protected:
  // cwd_ is set up before this body runs, so the relative folders land in the scratch directory.
  // That depends on scratch_ being declared before cwd_, which also means cwd_ is destroyed first,
  // while the folder still exists.
  InScratchDir() : cwd_(scratch_.path()) {
    for (const ElementKind& element : elementCatalogue()) {
      fs::create_directories("vtkFiles/Dalo" + configurationName(element));
      fs::create_directories("Matlab_Postprocessing/Dalo" + configurationName(element));
    }
  }
  ScratchDir scratch_;
  WorkingDirectory cwd_;
};

using ResultFiles = InScratchDir;

TEST_F(ResultFiles, HoldExactlyTheLayoutAndReplaceAnOlderFile) {
  for (const LayoutCase& c : layoutCases) {
    SCOPED_TRACE(c.label);
    // Longer than either expected text, so a writer that overwrote the start without truncating
    // would leave a tail of x and fail the comparison.
    const std::string older(5000, 'x');
    writeFile(c.vtkPath, older);
    writeFile(c.datPath, older);
    c.results().writeBoth();
    EXPECT_EQ(readFile(c.vtkPath), c.vtkText);
    EXPECT_EQ(readFile(c.datPath), c.datText);
  }
}

// The numbers of the block that follows `header` in a result file, row by row.
std::vector<std::vector<double>> blockAfter(const std::string& text, const std::string& header,
                                            std::size_t rows) {
  // The newline is part of the search, so the header must be given up to the end of its line;
  // reading starts on the line after it.
  std::istringstream in(text.substr(text.find(header + "\n") + header.size() + 1));
  std::vector<std::vector<double>> block;
  std::string line;
  // The row count is tested before getline, so reading stops at the block's end. A file that ends
  // early gives fewer rows, which the caller has to check.
  while (block.size() < rows && std::getline(in, line)) {
    std::istringstream numbers(line);
    block.emplace_back();
    for (double value; numbers >> value;) block.back().push_back(value);
  }
  return block;
}

// Triangle A = (0, 1, 2) of area 1/2 has the gradient (1, 0) of u = x^2 at its nodes,
// triangle B = (1, 3, 2) of area 3/2 the gradient (5/3, 2/3); nodes 1 and 2 get the
// area-weighted mean (0.5 (1, 0) + 1.5 (5/3, 2/3)) / 2 = (1.5, 0.5); node 4 is in no element.
TEST_F(ResultFiles, VtkVectorsAreAreaWeightedMeansOfTheGradientsAroundEachNode) {
  Results r(1, 1);
  r.mesh.nOfNodes = 5;
  r.mesh.nOfElements = 2;
  r.mesh.X.resize(5, 2);
  r.mesh.X << 0, 0, 1, 0, 0, 1, 2, 2, 5, 5;
  r.mesh.T.resize(2, 3);
  r.mesh.T << 0, 1, 2, 1, 3, 2;
  // On B, u is 1, 4 and 0 at its corners. The edges give a + 2b = 3 and -a + b = -1, hence the
  // gradient (5/3, 2/3). An unweighted mean at nodes 1 and 2 would be (4/3, 1/3), far enough from
  // (1.5, 0.5) to be noticed.
  r.poissonSystem = nodalValues(r.mesh, [](double x, double) { return x * x; });
  r.processedResults = gradientsOf(r.element, r.poissonSystem, r.mesh);
  r.writeBoth();
  const auto vectors = blockAfter(readFile("vtkFiles/Dalo_2D_tri_lin/Results_2D_tri_lin_Mesh0.vtk"),
                                  "VECTORS VELOCITY float", 5);
  const double expected[5][2] = {{1, 0}, {1.5, 0.5}, {1.5, 0.5}, {5.0 / 3, 2.0 / 3}, {0, 0}};
  ASSERT_EQ(vectors.size(), 5u);
  for (int node = 0; node < 5; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    ASSERT_EQ(vectors[node].size(), 3u);
    EXPECT_NEAR(vectors[node][0], expected[node][0], 1e-12);
    EXPECT_NEAR(vectors[node][1], expected[node][1], 1e-12);
    EXPECT_EQ(vectors[node][2], 0.0);
  }
}

// Where writeBoth puts the VTK file of oneTriangle; the 3 in the name is that mesh's refinement
// level, so the two must change together.
const char* const vtkPath = "vtkFiles/Dalo_2D_tri_lin/Results_2D_tri_lin_Mesh3.vtk";

std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The message of the RunError thrown by `write`, or "" when none is thrown.
std::string errorOf(const std::function<void()>& write) {
  // Other exception types pass through and fail the test. An empty result fails the searches for
  // path and reason that follow each call.
  try {
    write();
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

TEST_F(ResultFiles, MissingFolderIsReportedWithPathAndReason) {
  fs::remove_all("vtkFiles");
  const Results r = oneTriangle();
  const std::string message = errorOf([&r] { r.writeBoth(); });
  EXPECT_NE(message.find(vtkPath), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
}

TEST_F(ResultFiles, FolderInPlaceOfTheFileIsReportedAndKept) {
  // Creating a file below vtkPath turns vtkPath itself into a folder that is not empty, so it can
  // be neither opened as a file nor replaced by one.
  writeFile(fs::path(vtkPath) / "kept", "kept");
  const Results r = oneTriangle();
  const std::string message = errorOf([&r] { r.writeBoth(); });
  EXPECT_NE(message.find(vtkPath), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(EISDIR)), std::string::npos) << message;
  EXPECT_EQ(readFile(fs::path(vtkPath) / "kept"), "kept");
  // The folder must be the sole entry: a temporary file left beside it would be a second name.
  EXPECT_EQ(entriesOf(fs::path(vtkPath).parent_path()),
            std::vector<std::string>{fs::path(vtkPath).filename().string()});
}

// Limits the size of the files this process writes (root included) for the scope;
// a write beyond it fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit is lowered, so no write can meet the limit while
  // SIGXFSZ still has its old handler. Both settings hold for the whole process, so the scope
  // should be kept short.
  explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Only the soft limit changes. Lowering the hard limit as well would keep an unprivileged
    // process from raising it again in the destructor.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    // Undone in reverse order: the limit goes back first, while the signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  void (*previousHandler_)(int);
  rlimit previous_{};
};

TEST_F(ResultFiles, FailedWriteKeepsTheOlderFileAndLeavesNoTemporary) {
  const std::string older = "an older result\n";
  writeFile(vtkPath, older);
  const Results r = oneTriangle();
  std::string message;
  {
    // The header lines up to "POINTS 3 float" take 84 bytes and the first point 48 more, so 100
    // bytes run out within the first point. The older file was written before the limit applied,
    // and the checks below run after it is lifted.
    const FileSizeLimit limit(100);
    message = errorOf([&r] { r.writeBoth(); });
  }
  EXPECT_NE(message.find(vtkPath), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
  // Together with the listing below, this requires that the new text does not touch the old file
  // until it is complete, and that the partial text is removed on failure.
  EXPECT_EQ(readFile(vtkPath), older);
  EXPECT_EQ(entriesOf(fs::path(vtkPath).parent_path()),
            std::vector<std::string>{fs::path(vtkPath).filename().string()});
}

}  // namespace
