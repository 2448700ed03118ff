#pragma once

#include "mesh/mesh.h"
#include "mesh/meshboundary.h"
#include "mesh/meshsurvey.h"

/// The conformity check (requireConformingMesh) on the mesh's survey (surveyMesh): the
/// fold it found, then hanging nodes and overlaps along its edges of one element only.
void requireConforming(const Mesh& mesh, int nOfCorners, const MeshSurvey& survey,
                       const MeshFileNames& files);

/// Refuses a mesh that is not conforming, which would otherwise be solved silently wrong:
/// - a hanging node: a node of some element lying inside an edge that belongs to one
///   element only (local refinement without constraints: the edge is taken for a cut);
/// - an overlap: an element edge that belongs to one element only and has another
///   element's area on its outer side (an element lying over others);
/// - a fold: two elements sharing an edge whose other corners lie on the same side of it.
/// A crack, a cut of zero width, is allowed: its two sides are edges of one element each
/// whose end points coincide in place but are different nodes; the area across each
/// side is that of the element on the other side. Edges are taken as the straight lines
/// between their corners. Throws RunError naming the element file's line, the elements
/// and nodes involved and their places. Takes time n log n in the number of elements for
/// meshes whose elements are of comparable size.
void requireConformingMesh(const Mesh& mesh, int nOfCorners, const MeshFileNames& files);
