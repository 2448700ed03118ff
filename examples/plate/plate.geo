// A plate [0, 2] x [0, 1] with a circular hole of radius 0.25 at its centre (1, 0.5).
// Mesh it with meshgen (meshgen geo plate.geo plate.msh --element tri --degree 2 --size 0.05)
// or with Gmsh itself (gmsh -2 -order 2 -clmax 0.05 plate.geo -o plate.msh). With quadratic
// elements Gmsh puts the mid-side nodes of the hole's edges on the circle.
lc = 0.1;
r = 0.25;
Point(1) = {0, 0, 0, lc};
Point(2) = {2, 0, 0, lc};
Point(3) = {2, 1, 0, lc};
Point(4) = {0, 1, 0, lc};
Point(5) = {1, 0.5, 0, lc};
Point(6) = {1 + r, 0.5, 0, lc};
Point(7) = {1, 0.5 + r, 0, lc};
Point(8) = {1 - r, 0.5, 0, lc};
Point(9) = {1, 0.5 - r, 0, lc};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 1};
Circle(5) = {6, 5, 7};
Circle(6) = {7, 5, 8};
Circle(7) = {8, 5, 9};
Circle(8) = {9, 5, 6};
Curve Loop(1) = {1, 2, 3, 4};
Curve Loop(2) = {5, 6, 7, 8};
Plane Surface(1) = {1, 2};
Physical Curve("bottom") = {1};
Physical Curve("right") = {2};
Physical Curve("top") = {3};
Physical Curve("left") = {4};
Physical Curve("hole") = {5, 6, 7, 8};
Physical Surface("plate") = {1};
