// The shipped meshes in MeshData/ and the generator that writes them: counts,
// boundary data and element geometry of every shipped level, regeneration byte
// for byte, the one-division files, the command line of meshgen in its positional
// form and with option words, its line for each mesh written, two output paths
// of one file refused, and failed writes that leave nothing behind.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "mesh/mesh.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::binDir;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::ScratchDir;
using testsupport::sourceDir;

const int firstShippedLevel = 1;
const int lastShippedLevel = 6;

// Node and element counts of the shipped levels 1 to 6 (2, 4, ..., 64 divisions per side).
struct ShippedCounts {
  int elemType;
  int elemDegree;
  int nodes[6];
  int elements[6];
};

// clang-format off
const ShippedCounts shippedCounts[] = {
  //  type degree  nodes at levels 1..6                      elements at levels 1..6
  {   0,   1,      {9,  25, 81,  289,  1089, 4225},  {4, 16, 64,  256, 1024, 4096}},
  {   0,   2,      {21, 65, 225, 833,  3201, 12545}, {4, 16, 64,  256, 1024, 4096}},
  {   1,   1,      {9,  25, 81,  289,  1089, 4225},  {8, 32, 128, 512, 2048, 8192}},
  {   1,   2,      {25, 81, 289, 1089, 4225, 16641}, {8, 32, 128, 512, 2048, 8192}},
};
// clang-format on

const ElementKind& elementOf(const ShippedCounts& c) {
  return *findElement(c.elemType, c.elemDegree);
}

Mesh loadShipped(const ElementKind& element, int level) {
  testsupport::WorkingDirectory inSource(sourceDir());
  const GaussQuadrature gaussElem(2, element.elementType, element.elementDegree);
  return Mesh().loadMeshData(2, element.elementType, element.elementDegree, level, gaussElem);
}

fs::path meshFile(const fs::path& root, const ElementKind& element, int level, const char* kind) {
  const std::string config = configurationName(element);
  return root / "MeshData" / ("Dalo" + config) / ("Mesh" + std::to_string(level)) /
         (kind + config + ".dat");
}

// The faces of a side, bottom face first: (start y, end y) of face k, the x of the
// side, and the mid-side node halfway between. Side 1 (x = 0) runs down, side 2 up.
void expectSideFaces(const Mesh& mesh, int side, int n, int degree) {
  const double x = side == 1 ? 0.0 : 1.0;
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE("side " + std::to_string(side) + ", face " + std::to_string(k));
    const Eigen::RowVectorXd face = mesh.NBC.row((side - 1) * n + k);
    const double low = static_cast<double>(k) / n;
    const double high = static_cast<double>(k + 1) / n;
    const int first = static_cast<int>(face(0));
    const int last = static_cast<int>(face(degree));
    EXPECT_EQ(face(degree + 1), side);
    EXPECT_EQ(mesh.X(first, 0), x);
    EXPECT_EQ(mesh.X(last, 0), x);
    EXPECT_EQ(mesh.X(first, 1), side == 1 ? high : low);
    EXPECT_EQ(mesh.X(last, 1), side == 1 ? low : high);
    if (degree == 2) {
      const int middle = static_cast<int>(face(1));
      EXPECT_EQ(mesh.X(middle, 0), x);
      EXPECT_EQ(mesh.X(middle, 1), (low + high) / 2);
    }
  }
}

TEST(ShippedMeshes, CountsBoundaryFacesMeshSizeAndOriginMatchTheLevel) {
  for (const ShippedCounts& c : shippedCounts) {
    const ElementKind& element = elementOf(c);
    const int degree = element.elementDegree, corners = element.nOfCorners;
    for (int level = firstShippedLevel; level <= lastShippedLevel; ++level) {
      SCOPED_TRACE(std::string(element.label) + ", level " + std::to_string(level));
      const Mesh mesh = loadShipped(element, level);
      const int n = 1 << level;
      EXPECT_EQ(mesh.nOfNodes, c.nodes[level - 1]);
      EXPECT_EQ(mesh.nOfElements, c.elements[level - 1]);
      EXPECT_EQ(mesh.T.cols(), degree == 1 ? corners : 2 * corners);
      EXPECT_EQ(mesh.meshRefinement, level);
      EXPECT_EQ(mesh.meshSize, std::ldexp(1.0, -level));
      ASSERT_EQ(mesh.nOfNeumannFaces, 2 * n);
      ASSERT_EQ(mesh.NBC.rows(), 2 * n);
      ASSERT_EQ(mesh.NBC.cols(), degree + 2);
      expectSideFaces(mesh, 1, n, degree);
      expectSideFaces(mesh, 2, n, degree);
      EXPECT_EQ(mesh.DBC, Eigen::RowVector2d(0.0, 0.0));
      EXPECT_EQ(mesh.X.row(0), Eigen::RowVector2d(0.0, 0.0));
    }
  }
}

// Twice the signed area of the polygon of the element's corners.
double twiceSignedArea(const Mesh& mesh, int e, int corners) {
  double sum = 0.0;
  for (int k = 0; k < corners; ++k) {
    const int p = static_cast<int>(mesh.T(e, k));
    const int q = static_cast<int>(mesh.T(e, (k + 1) % corners));
    sum += mesh.X(p, 0) * mesh.X(q, 1) - mesh.X(q, 0) * mesh.X(p, 1);
  }
  return sum;
}

// Every element is counter-clockwise, quadratic ones have their mid-side nodes
// exactly halfway along edges 1-2, 2-3, ..., and the elements fill the unit square.
TEST(ShippedMeshes, ElementsAreCounterClockwiseWithMidSideNodesAndFillTheSquare) {
  for (const ElementKind& element : elementCatalogue()) {
    const int corners = element.nOfCorners;
    for (int level = firstShippedLevel; level <= lastShippedLevel; ++level) {
      SCOPED_TRACE(std::string(element.label) + ", level " + std::to_string(level));
      const Mesh mesh = loadShipped(element, level);
      double area = 0.0;
      int clockwise = 0;
      int misplaced = 0;
      for (int e = 0; e < mesh.nOfElements; ++e) {
        const double twiceArea = twiceSignedArea(mesh, e, corners);
        clockwise += twiceArea > 0.0 ? 0 : 1;
        area += twiceArea / 2;
        for (int k = 0; element.elementDegree == 2 && k < corners; ++k) {
          const auto p = mesh.X.row(static_cast<int>(mesh.T(e, k)));
          const auto q = mesh.X.row(static_cast<int>(mesh.T(e, (k + 1) % corners)));
          const auto middle = mesh.X.row(static_cast<int>(mesh.T(e, corners + k)));
          misplaced += middle == (p + q) / 2 ? 0 : 1;
        }
      }
      EXPECT_EQ(clockwise, 0);
      EXPECT_EQ(misplaced, 0);
      EXPECT_DOUBLE_EQ(area, 1.0);
    }
  }
}

TEST(MeshGenerator, RegeneratesTheShippedLevelByteForByte) {
  const int level = 3;
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    ScratchDir scratch;
    const auto result = runProgram(binDir() / "meshgen", scratch.path(),
                                   {std::to_string(element.elementType),
                                    std::to_string(element.elementDegree), std::to_string(level)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* kind : {"Node", "Element"}) {
      EXPECT_EQ(readFile(meshFile(scratch.path(), element, level, kind)),
                readFile(meshFile(sourceDir(), element, level, kind)))
          << kind;
    }
  }
}

// One division of the square (level 0), written into a given root directory.
TEST(MeshGenerator, WritesTheOneDivisionMeshesOfEveryConfiguration) {
  struct Case {
    int elemType, elemDegree;
    const char* nodes;
    const char* elements;
  };
  const char* const fourNodes = "4\n1 0 0\n2 1 0\n3 0 1\n4 1 1\n";
  const Case cases[] = {
      {0, 1, fourNodes, "1\n1 2 4 3\n"},
      {0, 2, "8\n1 0 0\n2 0.5 0\n3 1 0\n4 0 0.5\n5 1 0.5\n6 0 1\n7 0.5 1\n8 1 1\n",
       "1\n1 3 8 6 2 5 7 4\n"},
      {1, 1, fourNodes, "2\n1 2 3\n2 4 3\n"},
      {1, 2, "9\n1 0 0\n2 0.5 0\n3 1 0\n4 0 0.5\n5 0.5 0.5\n6 1 0.5\n7 0 1\n8 0.5 1\n9 1 1\n",
       "2\n1 3 7 2 5 4\n3 9 7 6 8 5\n"},
  };
  ScratchDir work;
  ScratchDir root;
  for (const Case& row : cases) {
    const ElementKind& element = *findElement(row.elemType, row.elemDegree);
    SCOPED_TRACE(element.label);
    const auto result = runProgram(
        binDir() / "meshgen", work.path(),
        {std::to_string(row.elemType), std::to_string(row.elemDegree), "0", root.path().string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(meshFile(root.path(), element, 0, "Node")), row.nodes);
    EXPECT_EQ(readFile(meshFile(root.path(), element, 0, "Element")), row.elements);
  }
  EXPECT_TRUE(fs::is_empty(work.path()));
}

TEST(MeshGenerator, AllFormWritesEveryConfigurationOfEachLevel) {
  ScratchDir scratch;
  const auto result = runProgram(binDir() / "meshgen", scratch.path(), {"all", "2", "3", "."});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  for (const ElementKind& element : elementCatalogue()) {
    SCOPED_TRACE(element.label);
    for (int level : {2, 3}) {
      EXPECT_EQ(readFile(meshFile(scratch.path(), element, level, "Element")),
                readFile(meshFile(sourceDir(), element, level, "Element")));
    }
    EXPECT_FALSE(fs::exists(meshFile(scratch.path(), element, 1, "Node")));
    EXPECT_FALSE(fs::exists(meshFile(scratch.path(), element, 4, "Node")));
  }
}

TEST(MeshGenerator, BadCommandLinesExitWithStatusTwoAndTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"1", "2"},
      {"1", "2", "3", ".", "extra"},
      {"2", "1", "3"},
      {"-1", "1", "3"},
      {"1", "0", "3"},
      {"1", "3", "3"},
      {"1", "2", "-1"},
      {"1", "2", "13"},
      {"1", "2", "x"},
      {"1", "2", "3.0"},
      {"all", "3", "2"},
      {"all", "0", "13"},
      {"gmsh", "1", "2", "0.1", "nodes.dat"},
      {"gmsh", "2", "1", "0.1", "nodes.dat", "elements.dat"},
      {"gmsh", "1", "2", "0", "nodes.dat", "elements.dat"},
      {"gmsh", "1", "2", "0.0009", "nodes.dat", "elements.dat"},
      {"gmsh", "1", "2", "inf", "nodes.dat", "elements.dat"},
      {"gmsh", "1", "2", "0.1x", "nodes.dat", "elements.dat"},
      {"import", "mesh.msh", "nodes.dat"},
  };
  ScratchDir scratch;
  for (const auto& args : cases) {
    std::string line;
    for (const auto& arg : args) line += arg + " ";
    SCOPED_TRACE("meshgen " + line);
    const auto result = runProgram(binDir() / "meshgen", scratch.path(), args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("usage: meshgen TYPE DEGREE LEVEL [ROOT]"), std::string::npos)
        << result.err;
  }
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// A build without Gmsh builds meshgen all the same; its Gmsh commands name the package.
TEST(MeshGenerator, GmshCommandsOfABuildWithoutGmshSayWhatToInstall) {
  const std::vector<std::vector<std::string>> cases = {
      {"gmsh", "1", "2", "0.1", "nodes.dat", "elements.dat"},
      {"import", "mesh.msh", "nodes.dat", "elements.dat"},
  };
  ScratchDir scratch;
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const auto result = runProgram(binDir() / "meshgen_without_gmsh", scratch.path(), args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "meshgen: error: meshgen was built without Gmsh: install the Debian package "
              "libgmsh-dev and build again\n");
  }
  EXPECT_TRUE(fs::is_empty(scratch.path()));
  EXPECT_EQ(runProgram(binDir() / "meshgen_without_gmsh", scratch.path(), {"1", "1", "0"}).exitCode,
            0);
}

// Everything below `root`: per path its kind, and a file's text or a link's target.
std::map<std::string, std::string> contentsBelow(const fs::path& root) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      contents[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      contents[name] = "file: " + readFile(entry.path());
    } else {
      contents[name] = "folder";
    }
  }
  return contents;
}

// Two output paths that name one file, and what stands in the working directory first.
struct OneFileCase {
  const char* label;
  void (*setUp)(const fs::path& dir);
  const char* nodes;
  const char* elements;
};

const OneFileCase oneFileCases[] = {
    {"one path", [](const fs::path&) {}, "mesh.dat", "mesh.dat"},
    {"one path of an existing file",
     [](const fs::path& dir) { testsupport::writeFile(dir / "mesh.dat", "kept\n"); }, "mesh.dat",
     "mesh.dat"},
    {"a link to the other path",
     [](const fs::path& dir) {
       testsupport::writeFile(dir / "mesh.dat", "kept\n");
       fs::create_symlink("mesh.dat", dir / "link.dat");
     },
     "mesh.dat", "link.dat"},
    {"a link to the other path, not yet written",
     [](const fs::path& dir) { fs::create_symlink("mesh.dat", dir / "link.dat"); }, "link.dat",
     "mesh.dat"},
    {"dir/../F and F", [](const fs::path& dir) { fs::create_directory(dir / "dir"); },
     "dir/../mesh.dat", "mesh.dat"},
    {"a hard link to the other path",
     [](const fs::path& dir) {
       testsupport::writeFile(dir / "mesh.dat", "kept\n");
       fs::create_hard_link(dir / "mesh.dat", dir / "hard.dat");
     },
     "hard.dat", "mesh.dat"},
    {"one file through a linked folder",
     [](const fs::path& dir) {
       fs::create_directory(dir / "real");
       fs::create_directory_symlink("real", dir / "linked");
     },
     "linked/mesh.dat", "real/mesh.dat"},
};

// The commands that write a node file and an element file of their own naming refuse
// two names of one file before any other work (the Gmsh file need not exist), in builds
// with and without Gmsh, and leave the directory as it was.
TEST(MeshGenerator, NodeAndElementFilesThatAreOneFileAreRefused) {
  for (const char* program : {"meshgen", "meshgen_without_gmsh"}) {
    for (const OneFileCase& c : oneFileCases) {
      for (const std::vector<std::string>& command :
           {std::vector<std::string>{"gmsh", "1", "1", "0.5"},
            std::vector<std::string>{"import", "square.msh"}}) {
        SCOPED_TRACE(std::string(program) + " " + command[0] + ": " + c.label);
        ScratchDir scratch;
        c.setUp(scratch.path());
        const auto before = contentsBelow(scratch.path());
        std::vector<std::string> args = command;
        args.insert(args.end(), {c.nodes, c.elements});
        const auto result = runProgram(binDir() / program, scratch.path(), args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, std::string("meshgen: error: the node file and the element file "
                                          "must differ: ") +
                                  c.nodes + " and " + c.elements +
                                  " are one file, so nothing was written\n");
        EXPECT_EQ(contentsBelow(scratch.path()), before);
      }
    }
  }
}

// The unit square as two 3-node triangles in Gmsh's MSH 2.2 format, for `meshgen import`.
const char* const twoTrianglesMsh =
    "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"
    "$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n$EndNodes\n"
    "$Elements\n2\n1 2 2 1 1 1 2 3\n2 2 2 1 1 1 3 4\n$EndElements\n";

// One run of meshgen in a fresh working directory that holds square.msh: its output and
// everything below the directory afterwards.
struct MeshgenRun {
  testsupport::RunResult result;
  std::map<std::string, std::string> files;
};

MeshgenRun runMeshgen(const std::vector<std::string>& args) {
  ScratchDir scratch;
  testsupport::writeFile(scratch.path() / "square.msh", twoTrianglesMsh);
  MeshgenRun run{runProgram(binDir() / "meshgen", scratch.path(), args), {}};
  run.files = contentsBelow(scratch.path());
  return run;
}

// Each form written with poisson's option words (in any order, also as --option=value)
// does what its positional form does: the same files, output and exit status. The Gmsh
// forms agree in a build without Gmsh too, where both say so.
TEST(MeshGenerator, OptionWordsDoWhatThePositionalFormDoes) {
  struct Case {
    std::vector<std::string> positional;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {{"1", "2", "2"}, {"--element", "tri", "--degree", "2", "--level", "2"}},
      {{"0", "1", "3", "out"},
       {"--level", "3", "--mesh-root", "out", "--degree", "1", "--element", "quad"}},
      {{"0", "2", "1"}, {"--element=quad", "--degree=2", "--level=1"}},
      {{"all", "1", "2", "root"}, {"all", "--first", "1", "--last", "2", "--mesh-root", "root"}},
      {{"gmsh", "0", "2", "0.5", "n.dat", "e.dat"},
       {"gmsh", "--element", "quad", "--degree", "2", "--size", "0.5", "--nodes", "n.dat",
        "--elements", "e.dat"}},
      {{"import", "square.msh", "n.dat", "e.dat"},
       {"import", "--nodes", "n.dat", "--elements", "e.dat", "--input", "square.msh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("meshgen " + c.options.front() + " ... against meshgen " + c.positional.front() +
                 " ...");
    const MeshgenRun positional = runMeshgen(c.positional);
    const MeshgenRun options = runMeshgen(c.options);
    if (positional.result.exitCode == 0) {
      EXPECT_GT(positional.files.size(), 1u);  // more than square.msh
    } else {
      EXPECT_NE(positional.result.err.find("built without Gmsh"), std::string::npos)
          << positional.result.err;
    }
    EXPECT_EQ(options.result.exitCode, positional.result.exitCode);
    EXPECT_EQ(options.result.out, positional.result.out);
    EXPECT_EQ(options.result.err, positional.result.err);
    EXPECT_EQ(options.files, positional.files);
  }
}

// The first line of a mesh file: its count of nodes or elements.
std::string countLine(const fs::path& file) {
  std::istringstream text(readFile(file));
  std::string line;
  std::getline(text, line);
  return line;
}

// One line per mesh written, naming both files with their counts, which are the files'.
TEST(MeshGenerator, ReportsEachMeshWrittenOnOneLine) {
  const auto line = [](const std::string& dir, const std::string& config, int nodes, int elements) {
    return "meshgen: wrote " + std::to_string(nodes) + " nodes to " + dir + "Node" + config +
           ".dat and " + std::to_string(elements) + " elements to " + dir + "Element" + config +
           ".dat\n";
  };
  const std::string mesh0 = "MeshData/Dalo_2D_", mesh2 = "out/MeshData/Dalo_2D_quad_quad/Mesh2/";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"1", "1", "1"}, line(mesh0 + "tri_lin/Mesh1/", "_2D_tri_lin", 9, 8)},
      {{"--element", "quad", "--degree", "2", "--level", "2", "--mesh-root", "out"},
       line(mesh2, "_2D_quad_quad", 65, 16)},
      {{"all", "0", "0"},
       line(mesh0 + "quad_lin/Mesh0/", "_2D_quad_lin", 4, 1) +
           line(mesh0 + "quad_quad/Mesh0/", "_2D_quad_quad", 8, 1) +
           line(mesh0 + "tri_lin/Mesh0/", "_2D_tri_lin", 4, 2) +
           line(mesh0 + "tri_quad/Mesh0/", "_2D_tri_quad", 9, 2)},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE("meshgen " + args.front() + " ...");
    ScratchDir scratch;
    const auto result = runProgram(binDir() / "meshgen", scratch.path(), args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    std::istringstream lines(result.out);
    for (std::string said; std::getline(lines, said);) {
      // meshgen: wrote N nodes to FILE and M elements to FILE
      std::istringstream in(said);
      const std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
      ASSERT_EQ(words.size(), 11u) << said;
      EXPECT_EQ(countLine(scratch.path() / words[5]), words[2]) << said;
      EXPECT_EQ(countLine(scratch.path() / words[10]), words[7]) << said;
    }
  }
}

// --help shows every form, also after other words; --version is poisson's version.
TEST(MeshGenerator, HelpShowsEveryFormAndVersionIsPoissons) {
  ScratchDir scratch;
  const auto poisson = runProgram(binDir() / "poisson", scratch.path(), {"--version"});
  ASSERT_EQ(poisson.out.rfind("poisson ", 0), 0u) << poisson.out;
  const std::string version = "meshgen " + poisson.out.substr(std::string("poisson ").size());
  const std::string help = runProgram(binDir() / "meshgen", scratch.path(), {"--help"}).out;
  for (const char* form :
       {"meshgen TYPE DEGREE LEVEL [ROOT]", "meshgen all FIRST LAST [ROOT]",
        "meshgen gmsh TYPE DEGREE SIZE NODEFILE ELEMENTFILE",
        "meshgen import GMSHFILE NODEFILE ELEMENTFILE",
        "meshgen --element tri|quad --degree 1|2 --level LEVEL [--mesh-root ROOT]",
        "meshgen all --first FIRST --last LAST [--mesh-root ROOT]",
        "meshgen gmsh --element tri|quad --degree 1|2 --size SIZE --nodes NODEFILE "
        "--elements ELEMENTFILE",
        "meshgen import --input GMSHFILE --nodes NODEFILE --elements ELEMENTFILE",
        "meshgen --help | --version"}) {
    EXPECT_NE(help.find(form), std::string::npos) << form;
  }
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-h"}, help},
      {{"gmsh", "--help"}, help},
      {{"1", "2", "3", "--help"}, help},
      {{"--version"}, version},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(args.front());
    const auto result = runProgram(binDir() / "meshgen", scratch.path(), args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// A bad option word or value: one line naming it, the usage, exit status 2, nothing written.
TEST(MeshGenerator, BadOptionWordsAreRefusedWithTheirNameAndTheUsage) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--element", "tri", "--degree", "3", "--level", "2"},
       "--degree must be an integer from 1 to 2, not \"3\""},
      {{"--element", "hex", "--degree", "2", "--level", "2"},
       "--element must be tri or quad, not \"hex\""},
      {{"--element", "tri", "--degree", "2", "--level", "13"},
       "--level must be an integer from 0 to 12, not \"13\""},
      {{"--element", "tri", "--degree", "2"}, "--level is required"},
      {{"--elemnt", "tri", "--degree", "2", "--level", "2"},
       "not an option or argument of this form: --elemnt tri"},
      {{"1", "2", "--level", "3"}, "not an option or argument of this form: 1 2"},
      {{"all", "--first", "3", "--last", "2"}, "--last must be an integer from 3 to 12, not \"2\""},
      {{"all", "--first", "1", "--last", "2", "--level", "3"},
       "not an option or argument of this form: --level 3"},
      {{"gmsh", "--element", "tri", "--degree", "2", "--size", "0", "--nodes", "n.dat",
        "--elements", "e.dat"},
       "--size must be a number from 0.001 up, not \"0\""},
      {{"import", "--input", "square.msh", "--nodes", "n.dat"}, "--elements is required"},
  };
  ScratchDir scratch;
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    const auto result = runProgram(binDir() / "meshgen", scratch.path(), args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("meshgen: " + message + "\nusage: meshgen TYPE DEGREE LEVEL", 0), 0u)
        << result.err;
  }
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// For its scope, files may grow to `bytes` at most, and a write beyond that fails with
// EFBIG instead of ending the process by SIGXFSZ; child processes inherit both.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    savedAction_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedAction_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*savedAction_)(int) = SIG_DFL;
};

// A write of the linear triangles of level 4 (node file 4384 bytes, element file 5610)
// that fails: a folder where the element file goes, or a file size limit that stops the
// node file, or only the element file after the node file was written. Nothing is left
// but folders: no file of the pair, no part of one, no temporary.
TEST(MeshGenerator, FailedWriteLeavesNoFileBehind) {
  const std::string dir = "out/MeshData/Dalo_2D_tri_lin/Mesh4/";
  const std::string nodes = dir + "Node_2D_tri_lin.dat", elements = dir + "Element_2D_tri_lin.dat";
  const std::string tooLarge = std::string(": ") + std::strerror(EFBIG);
  struct Case {
    const char* label;
    bool folderAtElements;
    rlim_t sizeLimit;  ///< 0: none
    std::string message;
  };
  const Case cases[] = {
      {"a folder at the element file's path", true, 0,
       "cannot write " + elements + ": it exists and is not a regular file"},
      {"the node file beyond the size limit", false, 3000,
       "cannot write result file " + nodes + tooLarge},
      {"the element file beyond the size limit", false, 5000,
       "cannot write result file " + elements + tooLarge + "; the new node file " + nodes +
           " was removed too"},
  };
  ASSERT_EQ(fs::file_size(meshFile(sourceDir(), *findElement(1, 1), 4, "Node")), 4384u);
  ASSERT_EQ(fs::file_size(meshFile(sourceDir(), *findElement(1, 1), 4, "Element")), 5610u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    if (c.folderAtElements) fs::create_directories(scratch.path() / elements);
    testsupport::RunResult result;
    if (c.sizeLimit > 0) {
      const FileSizeLimit limit(c.sizeLimit);
      result = runProgram(binDir() / "meshgen", scratch.path(), {"1", "1", "4", "out"});
    } else {
      result = runProgram(binDir() / "meshgen", scratch.path(), {"1", "1", "4", "out"});
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "meshgen: error: " + c.message + "\n");
    EXPECT_EQ(testsupport::filesBelow(scratch.path()), std::vector<std::string>{});
    EXPECT_EQ(fs::is_directory(scratch.path() / elements), c.folderAtElements);
  }
}

TEST(MeshGenerator, UnwritableRootExitsWithStatusOne) {
  ScratchDir scratch;
  testsupport::writeFile(scratch.path() / "file", "not a directory\n");
  const auto result = runProgram(binDir() / "meshgen", scratch.path(), {"1", "2", "0", "file"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("meshgen: error: "), std::string::npos) << result.err;
}

}  // namespace
