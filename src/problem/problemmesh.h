#pragma once

#include <string>
#include <vector>

#include "element/gaussquadrature.h"
#include "mesh/gmshmesh.h"
#include "mesh/mesh.h"
#include "problem/problemfile.h"

/// The mesh a problem file names, as read: nodes and elements, the element kind of the
/// file and, from a Gmsh file, the physical curves.
struct DomainMesh {
  Mesh mesh;
  int elemType = 1;    ///< 0 = quadrilateral, 1 = triangle
  int elemDegree = 1;  ///< 1 or 2
  std::vector<PhysicalCurve> curves;
  std::string source;  ///< the file named in messages about elements (the .msh or element file)
};

/// Reads the mesh of the problem file: a Gmsh file, or node and element files whose
/// element kind is told by the number of nodes on the element file's lines. Throws
/// RunError naming the file on a bad file, and when the file's element kind differs from
/// the one the problem file asks for.
DomainMesh readDomainMesh(const ProblemFile& problem);

/// Checks the mesh (degenerate elements, shared edges, conformity) and fills its boundary
/// data from the problem's named boundaries: NBC with the flux faces (flux index: see
/// ProblemFile::boundaryIndex), RBC with the Robin faces, DBC with the nodes of the value
/// faces (a node on two value boundaries takes the value of the first in the file), and
/// meshSize. Without value or Robin faces, one node (the lowest of the leftmost) is fixed,
/// at the exact solution when the problem gives it, else at 0. A boundary face named by no
/// condition carries zero flux; `notes` receives how many there are. Throws RunError: a name
/// that matches no physical curve or side, a condition that holds no boundary face, a face
/// claimed by two conditions.
void applyBoundaryConditions(DomainMesh& domain, const ProblemFile& problem,
                             const GaussQuadrature& gaussElem, std::vector<std::string>& notes);
