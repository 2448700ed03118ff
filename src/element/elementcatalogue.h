#pragma once

#include <string>
#include <vector>

/// What the program knows of one supported plane element, in one place: its codes, its
/// counts, how people and files name it, and its VTK and Gmsh element types.
struct ElementKind {
  int elementType;         ///< 0 = quadrilateral, 1 = triangle
  int elementDegree;       ///< 1 = linear, 2 = quadratic
  int nOfNodes;            ///< nodes per element (and per line of the element file)
  int nOfCorners;          ///< corner nodes, the first ones of an element: 3 or 4
  int nOfGauss;            ///< points of its Gauss rule
  int nOfFaceNodes;        ///< nodes per face: the 2- or 3-node line of the same degree
  const char* label;       ///< for people, e.g. "6-node triangle"
  const char* shapeWord;   ///< the value of --element: "tri" or "quad"
  const char* typeName;    ///< file-name piece of the shape: "_tri" or "_quad"
  const char* degreeName;  ///< file-name piece of the degree: "_lin" or "_quad"
  int vtkCellType;         ///< legacy VTK cell type code
  int gmshType;            ///< Gmsh's element type code, whose local nodes are in our order
};

/// The four supported elements: 4- and 8-node quadrilaterals, 3- and 6-node triangles.
/// Ready from the start of the program, also for the initialisers of other files.
const std::vector<ElementKind>& elementCatalogue();

/// The element of these codes, or nullptr when the pair is not supported.
const ElementKind* findElement(int elementType, int elementDegree);

/// The elements of these codes in words, for messages: "6-node triangles", or
/// "unsupported elements".
std::string elementsInWords(int elementType, int elementDegree);

/// The configuration part of file names, e.g. "_2D_tri_quad".
std::string configurationName(const ElementKind& element);
