"""Opens a .pvtu and its pieces with VTK's own XML reader and checks them against the
legacy VTK file of the same result, read with VTK's legacy reader.

usage: check_vtu.py LEGACY.vtk PVTU...

The pieces number their points each on its own, and a point of two pieces is in both,
so points are matched by their coordinates: the .pvtu must hold the same cells (each
cell as the coordinates of its nodes in order, with its cell type), the same points,
and at every point the "U" and "VELOCITY" of the legacy file, to the rounding of its
float data. Exits 1 on the first failed check.
"""

import collections
import sys

import vtk

FLOAT_TOLERANCE = 1e-6  # the legacy file declares float (single precision) data


def expect(condition, what):
    if not condition:
        sys.exit(f"check_vtu: FAILED: {what}")
    print(f"ok: {what}")


def read(reader, file_name):
    """The reader's grid, failing on any error or warning of VTK."""
    messages = vtk.vtkStringOutputWindow()
    vtk.vtkOutputWindow.SetInstance(messages)
    reader.SetFileName(file_name)
    reader.Update()
    text = messages.GetOutput()
    expect(not text, f"VTK reads {file_name} without error or warning" + (f": {text!r}" if text else ""))
    return reader.GetOutput()


def key(point):
    """A point's coordinates, rounded so that the float and double values meet."""
    return tuple(round(c, 5) for c in point)


def cells(grid):
    """Every cell as its type and the coordinates of its nodes in order, with their count."""
    found = collections.Counter()
    for i in range(grid.GetNumberOfCells()):
        ids = grid.GetCell(i).GetPointIds()
        nodes = tuple(key(grid.GetPoint(ids.GetId(k))) for k in range(ids.GetNumberOfIds()))
        found[(grid.GetCellType(i), nodes)] += 1
    return found


def point_data(grid):
    """U and VELOCITY by point coordinates; a point met twice must carry the same data."""
    data = grid.GetPointData()
    u, velocity = data.GetScalars(), data.GetVectors()
    expect(u is not None and u.GetName() == "U", 'the point scalars are "U"')
    expect(velocity is not None and velocity.GetName() == "VELOCITY", 'the point vectors are "VELOCITY"')
    expect(velocity.GetNumberOfComponents() == 3, "VELOCITY has 3 components")
    values = {}
    for i in range(grid.GetNumberOfPoints()):
        here = (u.GetValue(i), *velocity.GetTuple3(i))
        before = values.setdefault(key(grid.GetPoint(i)), here)
        if before != here:
            sys.exit(f"check_vtu: FAILED: point {grid.GetPoint(i)} carries {before} and {here}")
    return values, (u.GetDataType(), velocity.GetDataType())


def check(legacy, file_name):
    reader = vtk.vtkXMLPUnstructuredGridReader()
    grid = read(reader, file_name)
    expect(reader.GetNumberOfPieces() >= 1, f"{file_name} has {reader.GetNumberOfPieces()} pieces")
    expect(grid.GetNumberOfCells() == legacy.GetNumberOfCells(),
           f"{legacy.GetNumberOfCells()} cells (found {grid.GetNumberOfCells()})")
    expect(cells(grid) == cells(legacy), "the same cells, types and nodes in the same order")
    expected, _ = point_data(legacy)
    found, types = point_data(grid)
    expect(types == (vtk.VTK_DOUBLE, vtk.VTK_DOUBLE), "U and VELOCITY are Float64")
    expect(grid.GetPoints().GetDataType() == vtk.VTK_DOUBLE, "the points are Float64")
    expect(found.keys() == expected.keys(), f"the same {len(expected)} points")
    expect(all(p[2] == 0 for p in found), "every point has z = 0")
    worst = max(abs(a - b) / (1 + abs(b))
                for point, values in found.items() for a, b in zip(values, expected[point]))
    expect(worst < FLOAT_TOLERANCE, f"U and VELOCITY as in the legacy file (largest difference {worst:.2g})")
    spread = max(abs(v[0] - p[0]) for p, v in found.items())
    expect(spread > 0.1, "U is not the x coordinate (a solution unlike the points)")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    legacy_reader = vtk.vtkUnstructuredGridReader()
    legacy_reader.ReadAllScalarsOn()
    legacy_reader.ReadAllVectorsOn()
    legacy = read(legacy_reader, sys.argv[1])
    for file_name in sys.argv[2:]:
        check(legacy, file_name)
    print("check_vtu: all checks passed")


if __name__ == "__main__":
    main()
