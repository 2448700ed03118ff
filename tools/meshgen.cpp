// meshgen: writes meshes of the unit square for the solver.
//
//   meshgen TYPE DEGREE LEVEL [ROOT]   one structured configuration and level
//   meshgen all FIRST LAST [ROOT]      every configuration, levels FIRST to LAST
//   meshgen gmsh TYPE DEGREE SIZE NODEFILE ELEMENTFILE
//                                      an unstructured mesh made by Gmsh
//   meshgen import GMSHFILE NODEFILE ELEMENTFILE
//                                      a mesh of the unit square made with Gmsh
//
// TYPE 0 = quadrilateral, 1 = triangle; DEGREE 1 = linear, 2 = quadratic; LEVEL H
// gives 2^H element divisions per side. ROOT (default ".") is the directory that
// holds MeshData/. SIZE is Gmsh's target element size. NODEFILE and ELEMENTFILE must be
// two different files. Every file is written whole or not at all. Exit status: 0 done,
// 1 a file could not be read or written, the two output files are one, or the mesh is
// not one of the unit square, 2 bad usage.

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "gmshmesh.h"
#include "mesh/mesh.h"
#include "mesh/meshboundary.h"
#include "meshgenerator.h"

namespace {

const char* const usage =
    "usage: meshgen TYPE DEGREE LEVEL [ROOT]\n"
    "       meshgen all FIRST LAST [ROOT]\n"
    "       meshgen gmsh TYPE DEGREE SIZE NODEFILE ELEMENTFILE\n"
    "       meshgen import GMSHFILE NODEFILE ELEMENTFILE\n"
    "  TYPE 0 = quadrilateral, 1 = triangle; DEGREE 1 = linear, 2 = quadratic;\n"
    "  LEVEL 0 .. 12 (2^LEVEL divisions per side); ROOT holds MeshData/ (default .);\n"
    "  SIZE 0.001 or more, the target element size of an unstructured mesh (Gmsh);\n"
    "  GMSHFILE a two-dimensional mesh of the unit square in a file Gmsh reads (.msh)\n";

// A usage error: reported with the usage text and exit status 2.
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

int parseArgument(std::string_view text, const char* name, int lowest, int highest) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty() || value < lowest || value > highest) {
    throw UsageError(std::string(name) + " must be an integer from " + std::to_string(lowest) +
                     " to " + std::to_string(highest) + ", not \"" + std::string(text) + "\"");
  }
  return value;
}

double parseSize(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty() || !(value >= smallestGmshSize) ||
      !std::isfinite(value)) {
    throw UsageError("SIZE must be a number from 0.001 up, not \"" + std::string(text) + "\"");
  }
  return value;
}

// Writes the mesh if the solver would take it as a mesh of the unit square.
void writeUnitSquareMesh(const MeshTables& tables, const std::string& source,
                         const std::string& nodeFile, const std::string& elementFile) {
  Mesh mesh;
  mesh.X = tables.X;
  mesh.T = tables.T.cast<double>();
  mesh.nOfNodes = static_cast<int>(mesh.X.rows());
  mesh.nOfElements = static_cast<int>(mesh.T.rows());
  try {
    const GaussQuadrature gaussElem(2, tables.elemType, tables.elemDegree);
    findUnitSquareBoundary(mesh, gaussElem, MeshFileNames{nodeFile, elementFile});
  } catch (const RunError& error) {
    throw std::runtime_error(
        source + " is not a mesh of the unit square, so nothing was written: " + error.what());
  }
  writeMeshFiles(tables.X, tables.T, nodeFile, elementFile);
}

void runStructured(const std::vector<std::string>& args) {
  if (args.size() != 3 && args.size() != 4) throw UsageError("expected 3 or 4 arguments");
  const std::filesystem::path root = args.size() == 4 ? args[3] : ".";
  if (args[0] == "all") {
    const int first = parseArgument(args[1], "FIRST", 0, maxMeshLevel);
    const int last = parseArgument(args[2], "LAST", first, maxMeshLevel);
    for (int level = first; level <= last; ++level) {
      for (const ElementKind& element : elementCatalogue()) {
        writeMesh(root, element.elementType, element.elementDegree, level);
      }
    }
    return;
  }
  const int elemType = parseArgument(args[0], "TYPE", 0, 1);
  const int elemDegree = parseArgument(args[1], "DEGREE", 1, 2);
  const int level = parseArgument(args[2], "LEVEL", 0, maxMeshLevel);
  writeMesh(root, elemType, elemDegree, level);
}

void runGmsh(const std::vector<std::string>& args) {
  if (args.size() != 6) throw UsageError("gmsh expects 5 arguments");
  const int elemType = parseArgument(args[1], "TYPE", 0, 1);
  const int elemDegree = parseArgument(args[2], "DEGREE", 1, 2);
  const double size = parseSize(args[3]);
  requireDistinctMeshFiles(args[4], args[5]);
  const MeshTables tables = generateUnitSquareMesh(elemType, elemDegree, size);
  writeUnitSquareMesh(tables, "the Gmsh mesh", args[4], args[5]);
}

void runImport(const std::vector<std::string>& args) {
  if (args.size() != 4) throw UsageError("import expects 3 arguments");
  requireDistinctMeshFiles(args[2], args[3]);
  writeUnitSquareMesh(importGmshMesh(args[1]), args[1], args[2], args[3]);
}

void run(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "gmsh") return runGmsh(args);
  if (!args.empty() && args[0] == "import") return runImport(args);
  runStructured(args);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(std::vector<std::string>(argv + 1, argv + argc));
    return 0;
  } catch (const UsageError& error) {
    std::cerr << "meshgen: " << error.what() << '\n' << usage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "meshgen: error: " << error.what() << '\n';
    return 1;
  }
}
