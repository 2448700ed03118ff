#pragma once

#include <string>

/// The configuration part of mesh and result file names, for example "_2D_tri_quad":
/// "_2D" for two dimensions (empty otherwise), then "_quad" for quadrilaterals or
/// "_tri" for triangles (only in 2D), then "_lin" or "_quad" for degree 1 or 2.
/// Pieces that do not apply are empty.
std::string configurationName(int nsd, int elemType, int elemDegree);
