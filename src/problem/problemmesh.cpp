/*
 * Reads the mesh a problem file names and turns the file's boundary conditions into the tables of
 * the mesh. readDomainMesh comes first; applyBoundaryConditions then needs that mesh and a
 * quadrature of its element. In between stands one list, the owner of each boundary face: a
 * position in ProblemFile::boundaries, or -1 for none. The flux, Robin and Dirichlet tables are
 * all drawn from it. Flux and Robin rows keep only the number of their formula, counted as in
 * ProblemFile::problem, while Dirichlet rows hold values already evaluated at the nodes.
 */
#include "problem/problemmesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "mesh/meshboundary.h"

namespace {

using Eigen::Index;

// The order is part of the code: facesOnSide works out the axis and the end from the position in
// this list.
const char* const sideNames[] = {"left", "right", "bottom", "top"};

// The element kind of an element file: the number of node numbers on its first element line.
const ElementKind& kindOfElementFile(const std::string& path) {
  // A count of 0 means that no element line could be read, which gets its own message below.
  // Otherwise the count alone must tell the kinds apart: 6 numbers on the line select the
  // catalogue entry with 6 nodes.
  const int perLine = nodesPerElementLine(path);
  for (const ElementKind& kind : elementCatalogue()) {
    if (kind.nOfNodes == perLine) return kind;
  }
  if (perLine == 0) throw RunError(path + ": cannot read an element line from the element file");
  throw RunError(path + ":2: " + std::to_string(perLine) +
                 " node numbers on an element line; an element has 3, 4, 6 or 8 nodes");
}

// A part not asked for falls back to the mesh's own and so matches itself. Asking only for degree
// 2 on a mesh of linear triangles compares (1, 2) with (1, 1) and is refused.
void requireAskedKind(const DomainMesh& domain, const ProblemFile& problem) {
  const int type = problem.elemType.value_or(domain.elemType);
  const int degree = problem.elemDegree.value_or(domain.elemDegree);
  if (type == domain.elemType && degree == domain.elemDegree) return;
  throw RunError(problem.path + ": the mesh " + domain.source + " holds " +
                 elementsInWords(domain.elemType, domain.elemDegree) +
                 "; the problem file asks for " + elementsInWords(type, degree));
}

DomainMesh gmshDomain(const std::string& path) {
  MeshTables tables;
  // A RunError passes unchanged, and another runtime_error of the reader becomes a RunError with
  // the same text. The RunError clause stands first so that the general one cannot take it.
  try {
    tables = readGmshDomain(path);
  } catch (const RunError&) {
    throw;
  } catch (const std::runtime_error& error) {
    throw RunError(error.what());
  }
  DomainMesh domain;
  domain.mesh.X = std::move(tables.X);
  // Mesh keeps its node numbers as doubles, which hold every int exactly; code that uses them as
  // indices casts them back, as pinnedNode does. The sizes below are read from domain.mesh because
  // tables.X has been moved from.
  domain.mesh.T = tables.T.cast<double>();
  domain.mesh.nOfNodes = static_cast<int>(domain.mesh.X.rows());
  domain.mesh.nOfElements = static_cast<int>(domain.mesh.T.rows());
  domain.elemType = tables.elemType;
  domain.elemDegree = tables.elemDegree;
  domain.curves = std::move(tables.curves);
  domain.source = path;
  return domain;
}

// The nodes of a face, its middle node between its ends for a quadratic element.
std::vector<int> faceNodes(const BoundaryFace& face) {
  // A negative middle marks a linear face, which has only its two ends.
  if (face.middle < 0) return {face.start, face.end};
  return {face.start, face.middle, face.end};
}

// The smaller node goes in the high 32 bits and the larger in the low, so direction does not
// matter: (7, 3) and (3, 7) both give 3 * 2^32 + 7. Node numbers must not be negative.
std::uint64_t edgeKey(int a, int b) {
  return (static_cast<std::uint64_t>(std::min(a, b)) << 32) |
         static_cast<std::uint32_t>(std::max(a, b));
}

// Matches the conditions' names and predicates against the boundary faces.
class BoundaryMatcher {
 public:
  BoundaryMatcher(const DomainMesh& domain, const DomainBoundary& boundary,
                  const ProblemFile& problem)
      : domain_(domain), boundary_(boundary), problem_(problem) {
    for (std::size_t f = 0; f < boundary.faces.size(); ++f) {
      faceOfEdge_[edgeKey(boundary.faces[f].start, boundary.faces[f].end)] = static_cast<int>(f);
    }
    const Eigen::MatrixXd& X = domain.mesh.X;
    low_ = X.colwise().minCoeff();
    high_ = X.colwise().maxCoeff();
    // On fine meshes the tolerance shrinks with the edges, so that a neighbouring node is not
    // taken to lie on the side: a shortest edge of 1e-5 gives 1e-7, while one of 0.1 stays at the
    // cap of 1e-6.
    tolerance_ = std::min(1e-6, boundary.shortestEdge / 100);
  }

  // A where formula decides alone, and the name is then only a label. Otherwise a physical curve
  // goes before a side, so a curve called "left" hides the side x = lowest. A name that matches
  // neither ends in refuseName, which does not return.
  std::vector<int> facesOf(const BoundaryCondition& b) const {
    if (b.where) return facesWhere(*b.where);
    for (const PhysicalCurve& curve : domain_.curves) {
      if (curve.name == b.name) return facesOnCurve(curve);
    }
    for (int side = 0; side < 4; ++side) {
      if (b.name == sideNames[side]) return facesOnSide(side);
    }
    refuseName(b);
  }

 private:
  std::vector<int> facesWhere(const Formula& where) const {
    std::vector<int> faces;
    const Eigen::MatrixXd& X = domain_.mesh.X;
    for (std::size_t f = 0; f < boundary_.faces.size(); ++f) {
      bool inside = true;
      for (int node : faceNodes(boundary_.faces[f])) {
        // Every node of the face must satisfy the formula, the middle one included; an edge with
        // just one end in the region is left out.
        inside = inside && where.unchecked(X(node, 0), X(node, 1)) != 0.0;
      }
      if (inside) faces.push_back(static_cast<int>(f));
    }
    return faces;
  }

  std::vector<int> facesOnCurve(const PhysicalCurve& curve) const {
    std::vector<int> faces;
    for (const auto& edge : curve.edges) {
      const auto found = faceOfEdge_.find(edgeKey(edge[0], edge[1]));
      // Edges of the curve that are not on the boundary, such as those of a curve inside the
      // domain, are passed over. If none is left, conditionOfFaces refuses the condition.
      if (found != faceOfEdge_.end()) faces.push_back(found->second);
    }
    // An edge listed twice in the curve must appear once here, or conditionOfFaces would find it
    // held already by the very condition that claims it.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
  }

  // Side 0, 1: x at its lowest or highest; side 2, 3: y at its lowest or highest.
  std::vector<int> facesOnSide(int side) const {
    // Side 3 (top) gives axis 1 and, being odd, the highest y; side 0 (left) gives axis 0 and the
    // lowest x.
    const int axis = side / 2;
    const double line = side % 2 == 0 ? low_(axis) : high_(axis);
    std::vector<int> faces;
    for (std::size_t f = 0; f < boundary_.faces.size(); ++f) {
      bool on = true;
      for (int node : faceNodes(boundary_.faces[f])) {
        // All nodes must lie on the line, so an edge that only touches the side at a corner does
        // not belong to it.
        on = on && std::abs(domain_.mesh.X(node, axis) - line) < tolerance_;
      }
      if (on) faces.push_back(static_cast<int>(f));
    }
    return faces;
  }

  [[noreturn]] void refuseName(const BoundaryCondition& b) const {
    std::string curves;
    for (const PhysicalCurve& curve : domain_.curves) {
      curves += (curves.empty() ? "" : ", ") + curve.name;
    }
    const std::string inMesh = domain_.curves.empty()
                                   ? "the mesh has no physical curves"
                                   : "the physical curves of " + domain_.source + " are " + curves;
    throw RunError(problem_.path + ":" + std::to_string(b.line) + ": boundary \"" + b.name +
                   "\" is no physical curve and no side (left, right, bottom, top); " + inMesh +
                   "; or give where = \"...\" to pick its edges by place");
  }

  const DomainMesh& domain_;
  const DomainBoundary& boundary_;
  const ProblemFile& problem_;
  std::unordered_map<std::uint64_t, int> faceOfEdge_;
  Eigen::RowVector2d low_, high_;
  double tolerance_ = 0.0;
};

std::string faceName(const Eigen::MatrixXd& X, const BoundaryFace& face) {
  std::ostringstream text;
  // Nodes count from 0 in the tables and from 1 in messages.
  text << "the boundary edge from node " << face.start + 1 << " (" << X(face.start, 0) << ", "
       << X(face.start, 1) << ") to node " << face.end + 1 << " (" << X(face.end, 0) << ", "
       << X(face.end, 1) << ")";
  return text.str();
}

// For every boundary face the condition that holds it, or -1.
std::vector<int> conditionOfFaces(const DomainMesh& domain, const DomainBoundary& boundary,
                                  const ProblemFile& problem) {
  // Guarantees what the tables rely on: each condition holds at least one face and no face has two
  // conditions. Two boundaries may still share a node where they meet, which valueTable settles.
  const BoundaryMatcher matcher(domain, boundary, problem);
  std::vector<int> owner(boundary.faces.size(), -1);
  for (std::size_t b = 0; b < problem.boundaries.size(); ++b) {
    const BoundaryCondition& condition = problem.boundaries[b];
    const std::vector<int> faces = matcher.facesOf(condition);
    const std::string where = problem.path + ":" + std::to_string(condition.line) +
                              ": boundary \"" + condition.name + "\"";
    if (faces.empty()) throw RunError(where + " holds no boundary edge of the mesh");
    for (int f : faces) {
      if (owner[f] >= 0) {
        throw RunError(where + " claims " + faceName(domain.mesh.X, boundary.faces[f]) +
                       ", which boundary \"" + problem.boundaries[owner[f]].name +
                       "\" holds already");
      }
      owner[f] = static_cast<int>(b);
    }
  }
  return owner;
}

// The faces of one kind of condition as rows: face nodes, then the condition's index.
Eigen::MatrixXd faceTable(const DomainBoundary& boundary, const std::vector<int>& owner,
                          const ProblemFile& problem, ConditionKind kind, int nOfFaceNodes) {
  std::vector<int> rows;
  for (std::size_t f = 0; f < owner.size(); ++f) {
    if (owner[f] >= 0 && problem.boundaries[owner[f]].kind == kind)
      rows.push_back(static_cast<int>(f));
  }
  // One column more than the face has nodes: a quadratic face gives start, middle, end, index.
  // nOfFaceNodes must therefore equal the length of what faceNodes returns.
  Eigen::MatrixXd table(static_cast<Index>(rows.size()), nOfFaceNodes + 1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<int> nodes = faceNodes(boundary.faces[rows[r]]);
    for (int i = 0; i < nOfFaceNodes; ++i) table(static_cast<Index>(r), i) = nodes[i];
    // The index counts from 1 within the kind, so i selects boundaryFluxes[i - 1] or
    // robinConditions[i - 1] of the problem.
    table(static_cast<Index>(r), nOfFaceNodes) = problem.boundaryIndex(owner[rows[r]]);
  }
  return table;
}

// The Dirichlet table: every node of a value face once, increasing, at the value of the
// first of its value boundaries in the file.
Eigen::MatrixXd valueTable(const Mesh& mesh, const DomainBoundary& boundary,
                           const std::vector<int>& owner, const ProblemFile& problem) {
  // The largest int stands for no value condition, so std::min works from the first face on.
  // Positions follow the file's order, hence the smallest is the first named: a corner node of
  // boundaries 0 and 2 takes its value from 0.
  std::vector<int> conditionOfNode(mesh.nOfNodes, std::numeric_limits<int>::max());
  for (std::size_t f = 0; f < owner.size(); ++f) {
    if (owner[f] < 0 || problem.boundaries[owner[f]].kind != ConditionKind::value) continue;
    for (int node : faceNodes(boundary.faces[f]))
      conditionOfNode[node] = std::min(conditionOfNode[node], owner[f]);
  }
  std::vector<int> nodes;
  for (int node = 0; node < mesh.nOfNodes; ++node) {
    if (conditionOfNode[node] != std::numeric_limits<int>::max()) nodes.push_back(node);
  }
  Eigen::MatrixXd DBC(static_cast<Index>(nodes.size()), 2);
  for (std::size_t r = 0; r < nodes.size(); ++r) {
    const Formula& value = problem.boundaries[conditionOfNode[nodes[r]]].formulas[0];
    DBC(static_cast<Index>(r), 0) = nodes[r];
    // Adding 0.0 turns a negative zero into plain zero and changes no other value.
    DBC(static_cast<Index>(r), 1) = value(mesh.X(nodes[r], 0), mesh.X(nodes[r], 1)) + 0.0;
  }
  return DBC;
}

// A problem of fluxes only fixes one node, the lowest of the leftmost of the elements'.
Eigen::MatrixXd pinnedNode(const Mesh& mesh, const ProblemFile& problem) {
  // Fluxes alone leave u undetermined by a constant, which one fixed value removes. The search
  // goes through the elements and not the rows of X, so a node that belongs to no element cannot
  // be chosen. Among nodes of equal x the lowest y wins: of (0, 1), (0, 0) and (1, 0) it is (0,
  // 0).
  int pinned = -1;
  for (Index e = 0; e < mesh.T.rows(); ++e) {
    for (Index k = 0; k < mesh.T.cols(); ++k) {
      const int node = static_cast<int>(mesh.T(e, k));
      if (pinned < 0 || mesh.X(node, 0) < mesh.X(pinned, 0) ||
          (mesh.X(node, 0) == mesh.X(pinned, 0) && mesh.X(node, 1) < mesh.X(pinned, 1))) {
        pinned = node;
      }
    }
  }
  Eigen::MatrixXd DBC(1, 2);
  // The exact solution, when given, supplies the value, so that the computed u carries the same
  // constant and can be compared with it directly; otherwise the node is held at 0.
  DBC << pinned, problem.exact ? (*problem.exact)(mesh.X(pinned, 0), mesh.X(pinned, 1)) + 0.0 : 0.0;
  return DBC;
}

}  // namespace

DomainMesh readDomainMesh(const ProblemFile& problem) {
  DomainMesh domain;
  // readMesh has made sure that either the mesh file or both other files are named.
  if (!problem.meshFile.empty()) {
    domain = gmshDomain(problem.meshFile);
  } else {
    // The kind has to be known before the files are read, because readMeshFiles needs the number
    // of nodes per element.
    const ElementKind& kind = kindOfElementFile(problem.elementFile);
    domain.mesh = readMeshFiles(problem.nodeFile, problem.elementFile, kind.nOfNodes);
    domain.elemType = kind.elementType;
    domain.elemDegree = kind.elementDegree;
    domain.source = problem.elementFile;
  }
  requireAskedKind(domain, problem);
  return domain;
}

// gaussElem must belong to the element of this mesh: its type and degree select the catalogue
// entry, which is used without a null check and sets the width of the face tables.
void applyBoundaryConditions(DomainMesh& domain, const ProblemFile& problem,
                             const GaussQuadrature& gaussElem, std::vector<std::string>& notes) {
  Mesh& mesh = domain.mesh;
  const MeshFileNames files{problem.meshFile.empty() ? problem.nodeFile : problem.meshFile,
                            domain.source};
  // Has to come first, since the owner list and the tables all refer to the faces found here.
  const DomainBoundary boundary = checkDomainMesh(mesh, gaussElem, files);
  const ElementKind& kind = *findElement(gaussElem.elementType, gaussElem.elementDegree);
  mesh.meshSize = boundary.shortestEdge;
  const std::vector<int> owner = conditionOfFaces(domain, boundary, problem);
  mesh.NBC = faceTable(boundary, owner, problem, ConditionKind::flux, kind.nOfFaceNodes);
  mesh.RBC = faceTable(boundary, owner, problem, ConditionKind::robin, kind.nOfFaceNodes);
  mesh.DBC = valueTable(mesh, boundary, owner, problem);
  // A Robin condition has a term in u itself, so with one present no node is fixed.
  if (mesh.DBC.rows() == 0 && mesh.RBC.rows() == 0) {
    mesh.DBC = pinnedNode(mesh, problem);
    notes.push_back("no value or Robin boundary: node " +
                    std::to_string(static_cast<int>(mesh.DBC(0, 0)) + 1) + " is fixed at " +
                    std::to_string(mesh.DBC(0, 1)));
  }
  // Counted only now, after the node may have been fixed, so that nOfDirchletNodes includes it.
  mesh.nOfNeumannFaces = static_cast<int>(mesh.NBC.rows());
  mesh.nOfRobinFaces = static_cast<int>(mesh.RBC.rows());
  mesh.nOfDirchletNodes = static_cast<int>(mesh.DBC.rows());
  // A face without a condition is no error: it enters no table, and the weak form then has no
  // boundary term on it, which means zero flux. The note makes a forgotten boundary visible.
  const auto free = std::count(owner.begin(), owner.end(), -1);
  if (free > 0) {
    notes.push_back(std::to_string(free) + " boundary edges named by no boundary carry zero flux");
  }
}
