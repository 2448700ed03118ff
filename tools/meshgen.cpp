// meshgen: writes meshes of the unit square for the solver.
//
//   meshgen TYPE DEGREE LEVEL [ROOT]   one structured configuration and level
//   meshgen all FIRST LAST [ROOT]      every configuration, levels FIRST to LAST
//   meshgen gmsh TYPE DEGREE SIZE NODEFILE ELEMENTFILE
//                                      an unstructured mesh made by Gmsh
//   meshgen import GMSHFILE NODEFILE ELEMENTFILE
//                                      a mesh of the unit square made with Gmsh
//   meshgen geo TYPE DEGREE SIZE GEOFILE MSHFILE
//                                      a Gmsh geometry of any domain meshed for a
//                                      problem file, written as a Gmsh mesh
//
// The same with poisson's option words: meshgen --element tri --degree 2 --level 5,
// meshgen all --first 1 --last 6, meshgen gmsh ... --nodes FILE --elements FILE, and so
// on (meshgen --help shows every form).
//
// TYPE 0 = quadrilateral, 1 = triangle; DEGREE 1 = linear, 2 = quadratic; LEVEL H
// gives 2^H element divisions per side. ROOT (default ".") is the directory that
// holds MeshData/. SIZE is Gmsh's target element size. NODEFILE and ELEMENTFILE must be
// two different files. Every file is written whole or not at all, and each mesh written
// is reported on standard output on one line. Exit status: 0 done,
// 1 a file could not be read or written, the two output files are one, or the mesh is
// not one of the unit square, 2 bad usage.

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "element/gaussquadrature.h"
#include "mesh/gmshmesh.h"
#include "mesh/mesh.h"
#include "mesh/meshboundary.h"
#include "meshgencommand.h"
#include "meshgenerator.h"

namespace {

// Writes the mesh if the solver would take it as a mesh of the unit square.
WrittenMesh writeUnitSquareMesh(const MeshTables& tables, const std::string& source,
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
  return writeMeshFiles(tables.X, tables.T, nodeFile, elementFile);
}

// "meshgen: wrote 289 nodes to N and 512 elements to E", printed as each mesh is in place.
void report(const WrittenMesh& written) {
  std::cout << "meshgen: wrote " << written.nodes << " nodes to " << written.nodeFile.string()
            << " and " << written.elements << " elements to " << written.elementFile.string()
            << std::endl;
}

void run(const MeshgenCommand& command) {
  switch (command.form) {
    case MeshgenCommand::Form::structured:
      return report(
          writeMesh(command.meshRoot, command.elemType, command.elemDegree, command.level));
    case MeshgenCommand::Form::all:
      for (int level = command.firstLevel; level <= command.lastLevel; ++level) {
        for (const ElementKind& element : elementCatalogue()) {
          report(writeMesh(command.meshRoot, element.elementType, element.elementDegree, level));
        }
      }
      return;
    case MeshgenCommand::Form::gmsh: {
      requireDistinctMeshFiles(command.nodeFile, command.elementFile);
      const MeshTables tables =
          generateUnitSquareMesh(command.elemType, command.elemDegree, command.size);
      return report(
          writeUnitSquareMesh(tables, "the Gmsh mesh", command.nodeFile, command.elementFile));
    }
    case MeshgenCommand::Form::import:
      requireDistinctMeshFiles(command.nodeFile, command.elementFile);
      return report(writeUnitSquareMesh(importGmshMesh(command.gmshFile), command.gmshFile,
                                        command.nodeFile, command.elementFile));
    case MeshgenCommand::Form::geo: {
      const MeshTables tables = meshGeometryFile(
          command.gmshFile, command.mshFile, command.elemType, command.elemDegree, command.size);
      std::cout << "meshgen: wrote " << tables.X.rows() << " nodes and " << tables.T.rows()
                << " elements to " << command.mshFile << std::endl;
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    MeshgenCommand command;
    if (parseMeshgenCommand(std::vector<std::string>(argv + 1, argv + argc), command, std::cout)) {
      run(command);
    }
    return 0;
  } catch (const MeshgenUsageError& error) {
    std::cerr << "meshgen: " << error.what() << '\n' << meshgenUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "meshgen: error: " << error.what() << '\n';
    return 1;
  }
}
