// The Gmsh mesh functions of the program, loaded from the Gmsh module when one is first
// called: beside the program, else where the build put it.
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "mesh/gmshfunctions.h"

namespace {

std::string besideTheProgram() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return "";
  return (program.parent_path() / POISSON_GMSH_MODULE_NAME).string();
}

const GmshFunctions* load() {
  std::string tried;
  for (const std::string& path : {besideTheProgram(), std::string(POISSON_GMSH_MODULE_PATH)}) {
    if (path.empty()) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      tried += std::string(tried.empty() ? "" : "; ") + dlerror();
      continue;
    }
    using Entry = const GmshFunctions* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, gmshFunctionsEntry));
    if (entry != nullptr) return entry();
    tried += std::string(tried.empty() ? "" : "; ") + path + ": no " + gmshFunctionsEntry;
  }
  throw std::runtime_error("cannot load the Gmsh module: " + tried);
}

const GmshFunctions& gmsh() {
  static const GmshFunctions* const functions = load();
  return *functions;
}

}  // namespace

// Gmsh 4.8 leaves a few small allocations of its own unfreed (in its recombination into
// quadrilaterals and in its file reader). LeakSanitizer, in sanitized builds, takes its
// suppressions and options from these functions of the program (not of a module it loads):
// only leaks from within Gmsh's library are passed over, and silently, so that an error
// stays one line.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgmsh.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

MeshTables generateUnitSquareMesh(int elemType, int elemDegree, double size) {
  return gmsh().generateUnitSquareMesh(elemType, elemDegree, size);
}

MeshTables importGmshMesh(const std::string& fileName) { return gmsh().importGmshMesh(fileName); }

MeshTables readGmshDomain(const std::string& fileName) { return gmsh().readGmshDomain(fileName); }

MeshTables meshGeometryFile(const std::string& geoFile, const std::string& mshFile, int elemType,
                            int elemDegree, double size) {
  return gmsh().meshGeometryFile(geoFile, mshFile, elemType, elemDegree, size);
}
