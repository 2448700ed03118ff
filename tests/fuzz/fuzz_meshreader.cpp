// Fuzz target of the mesh reader. An input is one byte choosing the element (its
// value modulo 4: linear or quadratic quadrilaterals, linear or quadratic
// triangles), then the node file, a NUL byte and the element file. Both files are
// written where the loader looks for level 0 and loaded; a bad file must end in a
// RunError, and a mesh that loads must be one the later stages can index safely.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/runerror.h"
#include "element/configname.h"
#include "element/gaussquadrature.h"
#include "mesh/mesh.h"

namespace {

namespace fs = std::filesystem;

struct Element {
  int type;
  int degree;
};
const Element elements[] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}};

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "mesh loaded although %s\n", what);
  std::abort();
}

// A scratch working directory for the mesh files, made once and removed at exit.
// Shared memory, where there is some, keeps the writes of every input cheap.
const fs::path& scratch() {
  static const fs::path path = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "poisson-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) broken("no scratch directory could be made");
    std::atexit([] { fs::remove_all(scratch()); });
    return fs::path(pattern);
  }();
  return path;
}

void writeFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool isNode(double value, int nOfNodes) {
  return value >= 0 && value < nOfNodes && value == std::trunc(value);
}

// What the assembly, the boundary load and the reduction take for granted.
void requireUsable(const Mesh& mesh, int nodesPerElement) {
  if (mesh.nOfNodes != mesh.X.rows() || mesh.X.cols() != 2) broken("X does not fit nOfNodes");
  if (!mesh.X.allFinite()) broken("a coordinate is not finite");
  if (mesh.nOfElements != mesh.T.rows() || mesh.T.cols() != nodesPerElement) {
    broken("T does not fit nOfElements and the element");
  }
  for (Eigen::Index i = 0; i < mesh.T.size(); ++i) {
    if (!isNode(mesh.T(i), mesh.nOfNodes)) broken("T holds a node number out of range");
  }
  if (mesh.nOfNeumannFaces != mesh.NBC.rows() || mesh.nOfNeumannFaces < 2) {
    broken("NBC does not fit nOfNeumannFaces");
  }
  for (Eigen::Index f = 0; f < mesh.NBC.rows(); ++f) {
    for (Eigen::Index k = 0; k + 1 < mesh.NBC.cols(); ++k) {
      if (!isNode(mesh.NBC(f, k), mesh.nOfNodes)) broken("NBC holds a node out of range");
    }
  }
  if (mesh.nOfDirchletNodes != 1 || mesh.DBC.rows() != 1) broken("there is not one Dirichlet node");
  if (!isNode(mesh.DBC(0, 0), mesh.nOfNodes)) broken("the Dirichlet node is out of range");
  if (!(mesh.meshSize > 0)) broken("the mesh size is not positive");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Element& element = elements[data[0] % 4];
  const std::string_view files(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = std::min(files.find('\0'), files.size());
  const std::string config = configurationName(2, element.type, element.degree);
  const fs::path folder = scratch() / "MeshData" / ("Dalo" + config) / "Mesh0";
  writeFile(folder / ("Node" + config + ".dat"), files.substr(0, split));
  writeFile(folder / ("Element" + config + ".dat"),
            files.substr(std::min(split + 1, files.size())));

  const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || ::chdir(scratch().c_str()) != 0) broken("the scratch directory is unreachable");
  const GaussQuadrature gaussElem(2, element.type, element.degree);
  try {
    const Mesh mesh = Mesh().loadMeshData(2, element.type, element.degree, 0, gaussElem);
    requireUsable(mesh, gaussElem.nOfNodes);
  } catch (const RunError&) {
    // A refused file is the expected end of most inputs.
  }
  if (::fchdir(home) != 0) broken("the working directory is unreachable");
  ::close(home);
  return 0;
}
