#pragma once

#include <string>

#include "mesh/gmshmesh.h"

/// The mesh functions of the Gmsh module, which the program loads when it first needs one:
/// Gmsh's library brings some hundred others (OpenCASCADE, FLTK, OpenGL), whose loading took
/// 0.15 s from the start of every run, most of which never read a Gmsh file.
struct GmshFunctions {
  MeshTables (*generateUnitSquareMesh)(int, int, double);
  MeshTables (*importGmshMesh)(const std::string&);
  MeshTables (*readGmshDomain)(const std::string&);
  MeshTables (*meshGeometryFile)(const std::string&, const std::string&, int, int, double);
};

/// The module's one entry point, looked up by this name.
inline constexpr const char* gmshFunctionsEntry = "poissonGmshFunctions";
