#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

/// What one run of meshgen is asked to write.
struct MeshgenCommand {
  enum class Form {
    structured,  ///< one structured mesh: elemType, elemDegree, level, meshRoot
    all,         ///< every configuration of levels firstLevel .. lastLevel below meshRoot
    gmsh,        ///< an unstructured Gmsh mesh: elemType, elemDegree, size, nodeFile, elementFile
    import,      ///< the mesh of gmshFile written as nodeFile and elementFile
    geo,         ///< the geometry gmshFile meshed by Gmsh into mshFile: elemType, elemDegree, size
  };
  Form form = Form::structured;
  int elemType = 1;    ///< 0 = quadrilateral, 1 = triangle
  int elemDegree = 1;  ///< 1 = linear, 2 = quadratic
  int level = 0;       ///< 2^level element divisions per side
  int firstLevel = 0;  ///< the levels of `all`
  int lastLevel = 0;
  std::string meshRoot;  ///< the folder that receives MeshData/; empty: the working directory
  double size = 0.0;     ///< Gmsh's target element size
  std::string gmshFile;  ///< the file that `import` and `geo` read
  std::string mshFile;   ///< the Gmsh mesh file that `geo` writes
  std::string nodeFile;  ///< the node file of `gmsh` and `import`
  std::string elementFile;
};

/// A command line meshgen cannot run: the message says which argument and what it expects.
struct MeshgenUsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

/// Every form of meshgen's command line, for --help and after a usage error.
extern const char* const meshgenUsage;

/// Reads meshgen's command line in either of its forms: positional (TYPE DEGREE LEVEL [ROOT],
/// all FIRST LAST [ROOT], gmsh ..., import ...) or, as soon as one argument is an option word
/// (it starts with '-' and is not a number), with the option words of poisson (--element,
/// --degree, --level, --mesh-root, --nodes, --elements) and of its own forms. Returns true
/// with `command` filled when there is a mesh to write; false when the command line asked for
/// --help or --version, which has been printed on `out`. Throws MeshgenUsageError otherwise.
bool parseMeshgenCommand(const std::vector<std::string>& args, MeshgenCommand& command,
                         std::ostream& out);
