// A build without Gmsh: its mesh commands say what to install.

#include <stdexcept>
#include <string>

#include "gmshmesh.h"

namespace {

[[noreturn]] void missingGmsh() {
  throw std::runtime_error(
      std::string("meshgen was built without Gmsh: install the Debian package ") + gmshPackage +
      " and build again");
}

}  // namespace

MeshTables generateUnitSquareMesh(int, int, double) { missingGmsh(); }

MeshTables importGmshMesh(const std::string&) { missingGmsh(); }
