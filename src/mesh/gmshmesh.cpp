#include "mesh/gmshmesh.h"

#include <gmsh.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "element/elementcatalogue.h"

namespace {

const int completeQuadraticQuadrilateral = 10;  // Gmsh's 9-node quadrilateral

// Gmsh set up for the scope, quiet and throwing its errors; finalised after.
class GmshSession {
 public:
  GmshSession() {
    gmsh::initialize(0, nullptr, false);
    gmsh::option::setNumber("General.Terminal", 0);
  }
  ~GmshSession() { gmsh::finalize(); }
  GmshSession(const GmshSession&) = delete;
  GmshSession& operator=(const GmshSession&) = delete;
};

[[noreturn]] void fail(const std::string& source, const std::string& what) {
  throw std::runtime_error(source + ": " + what);
}

struct ElementProperties {
  std::string name;
  int dimension = 0;
  int nodes = 0;
};

ElementProperties propertiesOf(int gmshType) {
  ElementProperties p;
  int order = 0, primaryNodes = 0;
  std::vector<double> referenceNodes;
  gmsh::model::mesh::getElementProperties(gmshType, p.name, p.dimension, order, p.nodes,
                                          referenceNodes, primaryNodes);
  return p;
}

// The element of Gmsh's code among those the solver takes. Gmsh numbers their local nodes
// as the solver does: the corners counter-clockwise, then the mid-side nodes edge by edge.
const ElementKind* supported(int gmshType) {
  for (const ElementKind& element : elementCatalogue()) {
    if (element.gmshType == gmshType) return &element;
  }
  return nullptr;
}

[[noreturn]] void refuseUnsupported(int gmshType, const std::string& source) {
  const std::string hint = gmshType == completeQuadraticQuadrilateral
                               ? " (Gmsh makes 8-node ones with Mesh.SecondOrderIncomplete = 1)"
                               : "";
  fail(source, propertiesOf(gmshType).name +
                   " elements are not supported: a mesh has 3-node or 6-node triangles, or 4-node "
                   "or 8-node quadrilaterals" +
                   hint);
}

// The one kind of two-dimensional element of the model.
const ElementKind& surfaceElement(const std::vector<int>& types, const std::string& source) {
  std::vector<int> surface;
  for (int type : types) {
    const ElementProperties p = propertiesOf(type);
    if (p.dimension == 3) fail(source, "holds three-dimensional elements (" + p.name + ")");
    if (p.dimension == 2 && std::find(surface.begin(), surface.end(), type) == surface.end()) {
      surface.push_back(type);
    }
  }
  if (surface.empty()) fail(source, "holds no two-dimensional elements");
  if (surface.size() > 1) {
    fail(source, "mixes " + propertiesOf(surface[0]).name + " and " +
                     propertiesOf(surface[1]).name + " elements; a mesh has elements of one kind");
  }
  if (supported(surface[0]) == nullptr) refuseUnsupported(surface[0], source);
  return *supported(surface[0]);
}

// The elements of the model: per element type its tags and their nodes' tags.
struct ModelElements {
  std::vector<int> types;
  std::vector<std::vector<std::size_t>> tags, nodeTags;
};

// Tags and node tags of all elements of one type, over every entity of the model.
void elementsOfType(const ModelElements& model, int gmshType, std::vector<std::size_t>& tags,
                    std::vector<std::size_t>& nodeTags) {
  for (std::size_t t = 0; t < model.types.size(); ++t) {
    if (model.types[t] != gmshType) continue;
    tags.insert(tags.end(), model.tags[t].begin(), model.tags[t].end());
    nodeTags.insert(nodeTags.end(), model.nodeTags[t].begin(), model.nodeTags[t].end());
  }
}

// X of the nodes `used` (increasing tags), which must lie in the plane z = 0.
Eigen::MatrixXd coordinatesOf(const std::vector<std::size_t>& used, const std::string& source) {
  std::vector<std::size_t> tags;
  std::vector<double> xyz, parametric;
  gmsh::model::mesh::getNodes(tags, xyz, parametric);
  std::unordered_map<std::size_t, std::size_t> positionOf(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) positionOf[tags[i]] = i;
  Eigen::MatrixXd X(static_cast<Eigen::Index>(used.size()), 2);
  for (std::size_t i = 0; i < used.size(); ++i) {
    const std::size_t p = positionOf.at(used[i]);
    if (std::abs(xyz[3 * p + 2]) > 1e-9) {
      fail(source, "node " + std::to_string(used[i]) + " (Gmsh node tag) lies off the plane z = 0");
    }
    X.row(static_cast<Eigen::Index>(i)) << xyz[3 * p], xyz[3 * p + 1];
  }
  return X;
}

double twiceSignedArea(const MeshTables& mesh, Eigen::Index e, int corners) {
  double sum = 0.0;
  for (int k = 0; k < corners; ++k) {
    const Eigen::RowVector2d p = mesh.X.row(mesh.T(e, k)),
                             q = mesh.X.row(mesh.T(e, (k + 1) % corners));
    sum += p(0) * q(1) - q(0) * p(1);
  }
  return sum;
}

// Lists a clockwise element counter-clockwise: corners reversed from the first, and the
// mid-side nodes following their edges.
void turnCounterClockwise(MeshTables& mesh, int corners) {
  const bool quadratic = mesh.T.cols() > corners;
  for (Eigen::Index e = 0; e < mesh.T.rows(); ++e) {
    if (twiceSignedArea(mesh, e, corners) >= 0.0) continue;
    const Eigen::RowVectorXi nodes = mesh.T.row(e);
    for (int k = 0; k < corners; ++k) {
      mesh.T(e, k) = nodes((corners - k) % corners);
      if (quadratic) mesh.T(e, corners + k) = nodes(corners + corners - 1 - k);
    }
  }
}

// Every mid-side node lies halfway along its edge, to rounding.
void requireStraight(const MeshTables& mesh, int corners, const std::vector<std::size_t>& tags,
                     const std::string& source) {
  for (Eigen::Index e = 0; e < mesh.T.rows() && mesh.T.cols() > corners; ++e) {
    for (int k = 0; k < corners; ++k) {
      const Eigen::RowVector2d a = mesh.X.row(mesh.T(e, k)),
                               b = mesh.X.row(mesh.T(e, (k + 1) % corners));
      const Eigen::RowVector2d middle = mesh.X.row(mesh.T(e, corners + k));
      if ((middle - (a + b) / 2).norm() > 1e-9 * (b - a).norm()) {
        fail(source, "element " + std::to_string(tags[e]) +
                         " (Gmsh element tag) is curved: a mid-side node lies off the middle of "
                         "its edge; the solver takes straight-sided elements");
      }
    }
  }
}

// T of the elements' node tags, perElement a row: each node numbered by its place
// among the tags `used` (increasing).
Eigen::MatrixXi connectivity(const std::vector<std::size_t>& nodeTags, int perElement,
                             const std::vector<std::size_t>& used) {
  Eigen::MatrixXi T(static_cast<Eigen::Index>(nodeTags.size() / perElement), perElement);
  for (std::size_t i = 0; i < nodeTags.size(); ++i) {
    const auto number = std::lower_bound(used.begin(), used.end(), nodeTags[i]) - used.begin();
    T(static_cast<Eigen::Index>(i / perElement), static_cast<Eigen::Index>(i % perElement)) =
        static_cast<int>(number);
  }
  return T;
}

// The surface mesh of the current model in the solver's form; with `straight`, curved
// quadratic elements are refused. usedTags, if given, receives the Gmsh tags of the
// nodes kept, increasing: node number i is tag (*usedTags)[i].
MeshTables tablesOfModel(const std::string& source, bool straight = true,
                         std::vector<std::size_t>* usedTags = nullptr) {
  ModelElements model;
  gmsh::model::mesh::getElements(model.types, model.tags, model.nodeTags);
  const ElementKind& kind = surfaceElement(model.types, source);
  std::vector<std::size_t> tags, nodeTags;
  elementsOfType(model, kind.gmshType, tags, nodeTags);
  std::vector<std::size_t> used = nodeTags;
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());

  MeshTables mesh;
  mesh.elemType = kind.elementType;
  mesh.elemDegree = kind.elementDegree;
  mesh.X = coordinatesOf(used, source);
  mesh.T = connectivity(nodeTags, kind.nOfNodes, used);
  turnCounterClockwise(mesh, kind.nOfCorners);
  if (straight) requireStraight(mesh, kind.nOfCorners, tags, source);
  if (usedTags != nullptr) *usedTags = std::move(used);
  return mesh;
}

// The node number of a Gmsh node tag among the tags `used` (increasing), or -1.
int numberOf(std::size_t tag, const std::vector<std::size_t>& used) {
  const auto at = std::lower_bound(used.begin(), used.end(), tag);
  return at != used.end() && *at == tag ? static_cast<int>(at - used.begin()) : -1;
}

// The line elements of every physical curve, by their end nodes' numbers.
std::vector<PhysicalCurve> physicalCurves(const std::vector<std::size_t>& used,
                                          const std::string& source) {
  gmsh::vectorpair groups;
  gmsh::model::getPhysicalGroups(groups, 1);
  std::vector<PhysicalCurve> curves;
  for (const auto& [dim, tag] : groups) {
    PhysicalCurve curve;
    gmsh::model::getPhysicalName(dim, tag, curve.name);
    if (curve.name.empty()) curve.name = std::to_string(tag);
    std::vector<int> entities;
    gmsh::model::getEntitiesForPhysicalGroup(dim, tag, entities);
    for (int entity : entities) {
      std::vector<int> types;
      std::vector<std::vector<std::size_t>> tags, nodeTags;
      gmsh::model::mesh::getElements(types, tags, nodeTags, dim, entity);
      for (std::size_t t = 0; t < types.size(); ++t) {
        const std::size_t perLine = nodeTags[t].size() / std::max<std::size_t>(tags[t].size(), 1);
        for (std::size_t e = 0; e < tags[t].size(); ++e) {
          const int a = numberOf(nodeTags[t][e * perLine], used);
          const int b = numberOf(nodeTags[t][e * perLine + 1], used);
          if (a < 0 || b < 0) {
            fail(source, "the physical curve \"" + curve.name + "\" has a line element (Gmsh tag " +
                             std::to_string(tags[t][e]) + ") whose nodes belong to no element");
          }
          curve.edges.push_back({a, b});
        }
      }
    }
    curves.push_back(std::move(curve));
  }
  return curves;
}

// Runs `work` in a Gmsh session; Gmsh's errors become std::runtime_error naming `source`.
MeshTables withGmsh(const std::string& source, const std::function<MeshTables()>& work) {
  GmshSession session;
  try {
    return work();
  } catch (const std::string& gmshError) {
    fail(source, "Gmsh: " + gmshError);
  }
}

void addUnitSquare(double size) {
  gmsh::model::add("unit square");
  const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<int> points, lines;
  for (const auto& c : corners) points.push_back(gmsh::model::geo::addPoint(c[0], c[1], 0, size));
  for (int k = 0; k < 4; ++k)
    lines.push_back(gmsh::model::geo::addLine(points[k], points[(k + 1) % 4]));
  gmsh::model::geo::addPlaneSurface({gmsh::model::geo::addCurveLoop(lines)});
  gmsh::model::geo::synchronize();
}

// Triangles by Frontal-Delaunay, or quadrilaterals only by recombining them (Blossom);
// quadratic elements with their mid-side nodes on straight edges (on the curves with
// `curved`), quadrilaterals with 8 nodes.
void meshSurfaces(int elemType, int elemDegree, bool curved = false) {
  gmsh::option::setNumber("Mesh.Algorithm", 6);
  if (elemType == 0) {
    gmsh::option::setNumber("Mesh.RecombineAll", 1);
    gmsh::option::setNumber("Mesh.RecombinationAlgorithm", 3);
  }
  gmsh::model::mesh::generate(2);
  if (elemDegree == 2) {
    gmsh::option::setNumber("Mesh.SecondOrderIncomplete", 1);
    gmsh::option::setNumber("Mesh.SecondOrderLinear", curved ? 0 : 1);
    gmsh::model::mesh::setOrder(2);
  }
}

}  // namespace

MeshTables generateUnitSquareMesh(int elemType, int elemDegree, double size) {
  const std::string source = "the Gmsh mesh of the unit square";
  if (!(size >= smallestGmshSize) || !std::isfinite(size)) {
    fail(source, "the element size must be a number from 0.001 up");
  }
  return withGmsh(source, [&] {
    addUnitSquare(size);
    meshSurfaces(elemType, elemDegree);
    return tablesOfModel(source);
  });
}

MeshTables readGmshDomain(const std::string& fileName) {
  if (!std::filesystem::is_regular_file(fileName)) fail(fileName, "cannot open the Gmsh file");
  return withGmsh(fileName, [&] {
    gmsh::open(fileName);
    std::vector<std::size_t> used;
    MeshTables mesh = tablesOfModel(fileName, false, &used);
    mesh.curves = physicalCurves(used, fileName);
    return mesh;
  });
}

MeshTables importGmshMesh(const std::string& fileName) {
  if (!std::filesystem::is_regular_file(fileName)) fail(fileName, "cannot open the Gmsh file");
  return withGmsh(fileName, [&] {
    gmsh::open(fileName);
    return tablesOfModel(fileName);
  });
}

MeshTables meshGeometryFile(const std::string& geoFile, const std::string& mshFile, int elemType,
                            int elemDegree, double size) {
  if (!(size >= smallestGmshSize) || !std::isfinite(size)) {
    fail(geoFile, "the element size must be a number from 0.001 up");
  }
  if (!std::filesystem::is_regular_file(geoFile)) fail(geoFile, "cannot open the geometry file");
  return withGmsh(geoFile, [&] {
    gmsh::open(geoFile);
    gmsh::option::setNumber("Mesh.MeshSizeMax", size);
    meshSurfaces(elemType, elemDegree, true);
    // One kind of supported surface element, in the plane.
    MeshTables tables = tablesOfModel(geoFile, false);
    gmsh::option::setNumber("Mesh.MshFileVersion", 4.1);
    // Written beside the target under a hidden name, then renamed: a mesh file is there
    // whole or not at all. Gmsh chooses the format by the extension, so it stays .msh.
    const std::filesystem::path target(mshFile);
    const std::filesystem::path partial =
        target.parent_path() / ("." + target.filename().string() + ".partial.msh");
    gmsh::write(partial.string());
    std::error_code failed;
    std::filesystem::rename(partial, target, failed);
    if (failed) {
      std::filesystem::remove(partial, failed);
      fail(mshFile, "cannot write the mesh file");
    }
    return tables;
  });
}
