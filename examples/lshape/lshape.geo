// An L-shaped room: the square [0, 2] x [0, 2] without its upper right quarter.
// Mesh it with meshgen (meshgen geo lshape.geo lshape.msh --element tri --degree 2 --size 0.1)
// or with Gmsh itself (gmsh -2 -order 2 -clmax 0.1 lshape.geo -o lshape.msh).
lc = 0.1;
Point(1) = {0, 0, 0, lc};
Point(2) = {2, 0, 0, lc};
Point(3) = {2, 1, 0, lc};
Point(4) = {1, 1, 0, lc};
Point(5) = {1, 2, 0, lc};
Point(6) = {0, 2, 0, lc};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 5};
Line(5) = {5, 6};
Line(6) = {6, 1};
Curve Loop(1) = {1, 2, 3, 4, 5, 6};
Plane Surface(1) = {1};
// The boundaries a problem file names; the surface must be a physical group too,
// or Gmsh saves no elements of it.
Physical Curve("bottom") = {1};
Physical Curve("right") = {2};
Physical Curve("notch_horizontal") = {3};
Physical Curve("notch_vertical") = {4};
Physical Curve("top") = {5};
Physical Curve("left") = {6};
Physical Surface("room") = {1};
