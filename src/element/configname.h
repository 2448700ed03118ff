#pragma once

#include <string>

/// The configuration part of mesh and result file names, for example "_2D_tri_quad":
/// "_2D" for two dimensions (empty otherwise), then "_quad" for quadrilaterals or
/// "_tri" for triangles (only in 2D), then "_lin" or "_quad" for degree 1 or 2.
/// Pieces that do not apply are empty.
std::string configurationName(int nsd, int elemType, int elemDegree);

/// `relative` below the folder `root`; `relative` itself when root is empty.
std::string belowRoot(const std::string& root, const std::string& relative);

/// "MeshData/Dalo<config>/Mesh<H>/<kind><config>.dat" below `root`; kind is "Node" or
/// "Element".
std::string meshFilePath(const std::string& root, const std::string& kind,
                         const std::string& config, int H);

/// Whether `name` can be the name part of a result file: not empty, not "." or "..", and
/// without '/', so that the file stays in its result folder.
bool isResultNamePart(const std::string& name);

/// "<folder>/Dalo<config>/Results<config>_<name><extension>" below `root`; folder is
/// "vtkFiles" or "Matlab_Postprocessing", name is "Mesh<H>" for the shipped meshes.
std::string resultFilePath(const std::string& root, const std::string& folder,
                           const std::string& config, const std::string& name,
                           const std::string& extension);
