"""Checks scripts/render: the pictures it draws of the four elements, and its messages for
files it cannot draw.

usage: check_render.py POISSON RENDER

Runs POISSON (the solver) on the shipped level-2 mesh of each element in a scratch folder
and draws its VTK file with RENDER at a size of its own: the PNG must have that size, show
the colour map's both ends (blue for the lowest U, red for the highest) among many colours,
and cover the picture well beyond the white background; its arrows must add black
pixels to the picture drawn with --arrows 0. Then each file RENDER cannot draw
must be refused with exit status 1, one line naming the file and why, and no picture.
Exits 1 on the first failed check.
"""

import os
import subprocess
import sys
import tempfile

import vtk

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SIZE = (520, 390)  # not square, so that width and height cannot be swapped unseen
ELEMENTS = [("tri", 1, "_2D_tri_lin"), ("tri", 2, "_2D_tri_quad"),
            ("quad", 1, "_2D_quad_lin"), ("quad", 2, "_2D_quad_quad")]


def expect(condition, what):
    if not condition:
        sys.exit(f"check_render: FAILED: {what}")
    print(f"ok: {what}")


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True)


def said(process):
    """What a process wrote on standard error, to follow a check's name."""
    return f": {process.stderr.strip()}" if process.stderr.strip() else ""


def solve(poisson, scratch, shape, degree, config):
    """The VTK file of the model problem on the level-2 mesh of one element."""
    solved = run([poisson, "--element", shape, "--degree", str(degree), "--level", "2",
                  "--mesh-root", ROOT, "--output-root", "."], scratch)
    expect(solved.returncode == 0, f"poisson {shape} {degree} runs" + said(solved))
    return os.path.join(scratch, "vtkFiles", f"Dalo{config}", f"Results{config}_Mesh2.vtk")


def pixels(png):
    """The picture's size and its (red, green, blue) pixels."""
    reader = vtk.vtkPNGReader()
    reader.SetFileName(png)
    reader.Update()
    image = reader.GetOutput()
    width, height, _ = image.GetDimensions()
    colours = image.GetPointData().GetScalars()
    return (width, height), [tuple(colours.GetTuple(i))[:3] for i in range(width * height)]


def draw(render, result, png, *options):
    drawn = run([render, result, png, "--size", f"{SIZE[0]}x{SIZE[1]}", *options], ".")
    expect(drawn.returncode == 0, f"render draws {os.path.basename(png)}" + said(drawn))
    return pixels(png)


def dark(colours):
    return sum(1 for c in colours if max(c) < 40)


def check_picture(png, size, colours, without_arrows):
    expect(size == SIZE, f"it is {SIZE[0]}x{SIZE[1]} pixels (found {size[0]}x{size[1]})")
    distinct = len(set(colours))
    expect(distinct >= 50, f"it has many colours ({distinct})")
    drawn = sum(1 for c in colours if c != (255, 255, 255)) / len(colours)
    expect(drawn > 0.3, f"the drawing covers much of it ({drawn:.0%} not background)")
    expect(any(r < 60 and g < 60 and b > 200 for r, g, b in colours), "lowest U in blue")
    expect(any(r > 200 and g < 60 and b < 60 for r, g, b in colours), "highest U in red")
    expect(dark(colours) > dark(without_arrows) + 500,
           f"the gradient arrows are drawn ({dark(colours)} black pixels, "
           f"{dark(without_arrows)} with --arrows 0)")


def files_render_refuses(folder, result):
    """(path, what the message says) of files that are no result file to draw."""
    text = open(result).read()
    cases = [(os.path.join(folder, "missing.vtk"), "no such file"), (folder, "not a regular file")]
    for name, content, message in [
            ("garbage.vtk", "not a VTK file\n", "not a legacy VTK unstructured grid"),
            ("empty.vtk", "", "not a legacy VTK unstructured grid"),
            ("no-u.vtk", text[:text.index("POINT_DATA")], "has no point array U"),
            ("truncated.vtk", text[:len(text) // 2], "VTK cannot read it")]:
        path = os.path.join(folder, name)
        with open(path, "w") as stream:
            stream.write(content)
        cases.append((path, message))
    if os.geteuid() != 0:  # root reads any file
        os.chmod(cases[-1][0], 0)
        cases[-1] = (cases[-1][0], "cannot read it")
    return cases


def check_refusals(render, scratch, result):
    folder = os.path.join(scratch, "bad")
    os.mkdir(folder)
    for path, message in files_render_refuses(folder, result):
        refused = run([render, path, "out.png"], scratch)
        lines = refused.stderr.splitlines()
        expect(refused.returncode == 1 and len(lines) == 1 and
               lines[0].startswith(f"scripts/render: error: {path}: {message}"),
               f"{os.path.basename(path)} is refused: {refused.stderr.strip()!r}")
        expect(not os.path.exists(os.path.join(scratch, "out.png")), "no picture is written")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    poisson, render = (os.path.abspath(a) for a in sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix="poisson-render.") as scratch:
        for shape, degree, config in ELEMENTS:
            result = solve(poisson, scratch, shape, degree, config)
            png = os.path.join(scratch, f"{config}.png")
            without_arrows = draw(render, result, png, "--arrows", "0")[1]
            check_picture(png, *draw(render, result, png), without_arrows)
        check_refusals(render, scratch, result)
    print("check_render: all checks passed")


if __name__ == "__main__":
    main()
