// A build without Gmsh: its mesh commands say what to install.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "mesh/gmshmesh.h"

namespace {

[[noreturn]] void missingGmsh() {
  throw std::runtime_error(
      std::string("meshgen was built without Gmsh: install the Debian package ") + gmshPackage +
      " and build again");
}

}  // namespace

MeshTables generateUnitSquareMesh(int, int, double) { missingGmsh(); }

MeshTables importGmshMesh(const std::string&) { missingGmsh(); }

MeshTables readGmshDomain(const std::string& fileName) {
  // A missing file is reported as the build with Gmsh reports it.
  if (!std::filesystem::is_regular_file(fileName)) {
    throw std::runtime_error(fileName + ": cannot open the Gmsh file");
  }
  throw std::runtime_error(fileName +
                           ": this build cannot read Gmsh files: install the Debian "
                           "package " +
                           std::string(gmshPackage) + " and build again");
}

MeshTables meshGeometryFile(const std::string&, const std::string&, int, int, double) {
  missingGmsh();
}
