"""Opens a solver VTK result file with VTK's own legacy reader and checks it.

usage: check_vtk.py FILE NODES ELEMENTS NODES_PER_ELEMENT CELL_TYPE

The model problem's solution is u = x with gradient (1, 0): the "U" scalars
must equal x and the "VELOCITY" vectors (1, 0, 0), to the rounding of the
file's float data. VTK also integrates over the cells as it understands
them: area 1, integral of U 1/2, integral of VELOCITY (1, 0, 0). Exits 1 on
the first failed check.
"""

import sys

import vtk

FLOAT_TOLERANCE = 1e-6  # the file declares float (single precision) data


def expect(condition, what):
    if not condition:
        sys.exit(f"check_vtk: FAILED: {what}")
    print(f"ok: {what}")


def read_grid(file_name):
    """The unstructured grid, failing on any error or warning of VTK."""
    messages = vtk.vtkStringOutputWindow()
    vtk.vtkOutputWindow.SetInstance(messages)
    reader = vtk.vtkUnstructuredGridReader()
    reader.SetFileName(file_name)
    reader.ReadAllScalarsOn()
    reader.ReadAllVectorsOn()
    reader.Update()
    expect(reader.IsFileUnstructuredGrid(), "the file is a legacy unstructured grid")
    text = messages.GetOutput()
    expect(not text, "VTK reports no error or warning" + (f": {text!r}" if text else ""))
    return reader.GetOutput()


def check_cells(grid, nodes_per_element, cell_type):
    types = {grid.GetCellType(i) for i in range(grid.GetNumberOfCells())}
    expect(types == {cell_type}, f"every cell has type {cell_type} (found {sorted(types)})")
    sizes = {grid.GetCell(i).GetNumberOfPoints() for i in range(grid.GetNumberOfCells())}
    expect(sizes == {nodes_per_element}, f"every cell has {nodes_per_element} points")
    if nodes_per_element in (6, 8):
        corners = nodes_per_element // 2
        worst = 0.0
        for i in range(grid.GetNumberOfCells()):
            ids = grid.GetCell(i).GetPointIds()
            for k in range(corners):
                a = grid.GetPoint(ids.GetId(k))
                b = grid.GetPoint(ids.GetId((k + 1) % corners))
                middle = grid.GetPoint(ids.GetId(corners + k))
                worst = max(worst, *(abs(middle[c] - (a[c] + b[c]) / 2) for c in range(3)))
        expect(worst < FLOAT_TOLERANCE,
               f"mid-side points lie halfway along the edges in VTK's order (off by {worst:.2g})")


def check_point_data(grid):
    data = grid.GetPointData()
    u = data.GetScalars()
    velocity = data.GetVectors()
    expect(u is not None and u.GetName() == "U", 'the point scalars are "U"')
    expect(velocity is not None and velocity.GetName() == "VELOCITY", 'the point vectors are "VELOCITY"')
    worst_u = worst_velocity = worst_z = 0.0
    for i in range(grid.GetNumberOfPoints()):
        x, _, z = grid.GetPoint(i)
        vx, vy, vz = velocity.GetTuple3(i)
        worst_u = max(worst_u, abs(u.GetValue(i) - x))
        worst_velocity = max(worst_velocity, abs(vx - 1), abs(vy), abs(vz))
        worst_z = max(worst_z, abs(z))
    expect(worst_z == 0.0, "every point has z = 0")
    expect(worst_u < FLOAT_TOLERANCE, f"U = x at every point (largest error {worst_u:.2g})")
    expect(worst_velocity < FLOAT_TOLERANCE,
           f"VELOCITY = (1, 0, 0) at every point (largest error {worst_velocity:.2g})")


def check_integrals(grid):
    integrate = vtk.vtkIntegrateAttributes()
    integrate.SetInputData(grid)
    integrate.Update()
    result = integrate.GetOutput()
    area = result.GetCellData().GetArray("Area").GetValue(0)
    integral_u = result.GetPointData().GetArray("U").GetValue(0)
    integral_velocity = result.GetPointData().GetArray("VELOCITY").GetTuple3(0)
    expect(abs(area - 1) < FLOAT_TOLERANCE, f"the cells cover the unit square (area {area!r})")
    expect(abs(integral_u - 0.5) < FLOAT_TOLERANCE, f"integral of U is 1/2 ({integral_u!r})")
    expect(all(abs(v - e) < FLOAT_TOLERANCE for v, e in zip(integral_velocity, (1, 0, 0))),
           f"integral of VELOCITY is (1, 0, 0) {integral_velocity}")


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    file_name = sys.argv[1]
    nodes, elements, nodes_per_element, cell_type = (int(a) for a in sys.argv[2:])
    print(file_name)
    grid = read_grid(file_name)
    expect(grid.GetNumberOfPoints() == nodes, f"{nodes} points (found {grid.GetNumberOfPoints()})")
    expect(grid.GetNumberOfCells() == elements, f"{elements} cells (found {grid.GetNumberOfCells()})")
    check_cells(grid, nodes_per_element, cell_type)
    check_point_data(grid)
    check_integrals(grid)
    print("check_vtk: all checks passed")


if __name__ == "__main__":
    main()
