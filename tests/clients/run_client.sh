#!/usr/bin/env bash
# Runs one solver program in a scratch working directory and opens the result
# files it writes in their real clients.
#
#   run_client.sh reader
#       the MATLAB reader under GNU Octave, on hand-written files
#   run_client.sh CLIENT PROGRAM MESHGEN TYPE DEGREE LEVEL
#       runs PROGRAM (the solver) for element TYPE, DEGREE and mesh LEVEL, then
#       octave   reads the data file with readPoissonResults and plots it
#       example  runs the example script on a copy of Matlab_Postprocessing/
#       vtk      reads the VTK file with VTK's legacy reader (Python)
#   run_client.sh vtu PROGRAM MESHGEN TYPE DEGREE LEVEL [LAUNCHER]
#       the same run of the problem "varying" (a solution unlike the coordinates),
#       again with --format vtu in one process, and with the MPI LAUNCHER on three
#       ranks with --compress; VTK's XML reader compares both .pvtu with the VTK file
#
# The mesh is the repository's MeshData/ when it has the level, else MESHGEN
# writes it. The scratch directory is removed afterwards, so tests can run in
# parallel without touching the repository's own result files.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
client=$1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/poisson-client.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

octave_run() {
  local octave
  octave=$(command -v octave-cli || command -v octave || true)
  if [[ -z "$octave" ]]; then
    echo "run_client: GNU Octave not found; install it with scripts/install-deps test" >&2
    exit 1
  fi
  # No command history: Octave 7 would save it as it exits, and where its folder
  # (~/.local/share/octave/) is missing it prints "error: ignoring const
  # execution_exception& while preparing to exit" instead.
  "$octave" --no-gui --no-window-system --norc --quiet --no-history \
    --path "$root/Matlab_Postprocessing" --path "$here" --eval "$1"
}

if [[ "$client" == reader ]]; then
  octave_run "testReadPoissonResults('$here/Results_one_division_tri_lin.dat', '$scratch')"
  exit 0
fi

absolute() { [[ "$1" == /* ]] && echo "$1" || echo "$PWD/$1"; }
program=$(absolute "$2") meshgen=$(absolute "$3") type=$4 degree=$5 level=$6
divisions=$((1 << level))
# Expected mesh of each element configuration on the structured meshes of the
# unit square: configuration name, nodes, elements, nodes and Gauss points per
# element, VTK cell type.
case "$type$degree" in
  01) name=_2D_quad_lin  nodes=$(((divisions + 1) ** 2))
      elements=$((divisions ** 2))     perElement=4 gauss=4 cellType=9 ;;
  02) name=_2D_quad_quad nodes=$(((2 * divisions + 1) ** 2 - divisions ** 2))
      elements=$((divisions ** 2))     perElement=8 gauss=9 cellType=23 ;;
  11) name=_2D_tri_lin   nodes=$(((divisions + 1) ** 2))
      elements=$((2 * divisions ** 2)) perElement=3 gauss=4 cellType=5 ;;
  12) name=_2D_tri_quad  nodes=$(((2 * divisions + 1) ** 2))
      elements=$((2 * divisions ** 2)) perElement=6 gauss=7 cellType=22 ;;
  *) echo "run_client: no element of type $type and degree $degree" >&2; exit 2 ;;
esac
meshSize=$(awk -v n="$divisions" 'BEGIN { printf "%.17g", 1 / n }')
result=Results${name}_Mesh$level

shipped="$root/MeshData/Dalo$name/Mesh$level"
mkdir -p "$scratch/MeshData/Dalo$name" "$scratch/vtkFiles/Dalo$name" \
         "$scratch/Matlab_Postprocessing/Dalo$name"
if [[ -d "$shipped" ]]; then
  ln -s "$shipped" "$scratch/MeshData/Dalo$name/Mesh$level"
elif [[ -x "$meshgen" ]]; then
  "$meshgen" "$type" "$degree" "$level" "$scratch"
else
  echo "run_client: no mesh $shipped and no mesh generator $meshgen" >&2
  exit 1
fi
shape=tri
[[ "$type" == 0 ]] && shape=quad
problem=()
[[ "$client" == vtu ]] && problem=(--problem varying --name "Mesh$level")
(cd "$scratch" && "$program" --element "$shape" --degree "$degree" --level "$level" "${problem[@]}")

dat="$scratch/Matlab_Postprocessing/Dalo$name/$result.dat"
vtk="$scratch/vtkFiles/Dalo$name/$result.vtk"
case "$client" in
  octave)
    # Fine meshes are plotted by the example script only: gnuplot draws them slowly.
    pictures="'$scratch/$result'"
    ((level <= 3)) || pictures="''"
    octave_run "checkPoissonResults('$dat', struct('nOfNodes', $nodes, \
'nOfElements', $elements, 'nOfNodesPerElement', $perElement, \
'nOfGaussPerElement', $gauss, 'meshSize', $meshSize), $pictures)" ;;
  example)
    cp "$root"/Matlab_Postprocessing/*.m "$scratch/Matlab_Postprocessing/"
    octave_run "run('$scratch/Matlab_Postprocessing/poissonExample.m')" | tee "$scratch/example.log"
    awk '/largest error of u against u = x:/ { found = 1; if ($NF + 0 < 1e-9) small = 1 }
         END { exit !(found && small) }' "$scratch/example.log" ||
      { echo "run_client: the example script did not report u = x to rounding" >&2; exit 1; }
    for picture in solution gradient; do
      png="$scratch/Matlab_Postprocessing/Dalo$name/${result}_$picture.png"
      [[ -s "$png" && $(head -c 8 "$png" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a ]] ||
        { echo "run_client: the example script wrote no PNG $png" >&2; exit 1; }
      echo "ok: $png"
    done ;;
  vtk|vtu)
    if ! /usr/bin/python3 -c 'import vtk' 2>/dev/null; then
      echo "run_client: VTK for /usr/bin/python3 not found; install it with scripts/install-deps test" >&2
      exit 1
    fi
    if [[ "$client" == vtk ]]; then
      /usr/bin/python3 "$here/check_vtk.py" "$vtk" "$nodes" "$elements" "$perElement" "$cellType"
    else
      varying=(--element "$shape" --degree "$degree" --level "$level" "${problem[@]}" --format vtu)
      (cd "$scratch" && "$program" "${varying[@]}" --output-root one)
      pvtus=("$scratch/one/vtkFiles/Dalo$name/$result.pvtu")
      if [[ -n "${7:-}" ]]; then
        (cd "$scratch" && env OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 \
          OMPI_MCA_rmaps_base_oversubscribe=1 "$7" --quiet -n 3 "$program" "${varying[@]}" \
          --solver amg --compress --output-root three)
        pvtus+=("$scratch/three/vtkFiles/Dalo$name/$result.pvtu")
      fi
      /usr/bin/python3 "$here/check_vtu.py" "$vtk" "${pvtus[@]}"
    fi ;;
  *) echo "run_client: unknown client $client" >&2; exit 2 ;;
esac
