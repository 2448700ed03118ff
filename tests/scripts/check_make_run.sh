#!/usr/bin/env bash
# scripts/make-run, through which `make run` reports: the run configuration a build keeps,
# with the way back to the default when it is another; and for a run with options, the
# result files it wrote, its progress only when asked for, or its error and exit status.
#   check_make_run.sh MAKE_RUN POISSON SOURCE_DIR
set -u
make_run=$(readlink -f "$1") poisson=$(readlink -f "$2") source=$(readlink -f "$3")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build out=$scratch/out
mkdir -p "$build/bin"
ln -s "$poisson" "$build/bin/poisson"

fail() {
  printf 'FAILED: %s\nsaid:\n%s\nexpected:\n%s\n' "$1" "$2" "$3"
  exit 1
}

# Cached configuration | ARGS | the lines expected ("\n" between them).
while IFS='|' read -r cached args expected; do
  read -r type degree level <<<"$cached"
  printf 'POISSON_ELEM_TYPE:STRING=%s\nPOISSON_ELEM_DEGREE:STRING=%s\nPOISSON_MESH_LEVEL:STRING=%s\n' \
    "$type" "$degree" "$level" >"$build/CMakeCache.txt"
  # shellcheck disable=SC2086 # ARGS are words, as make passes them
  said=$("$make_run" configuration "$build" $args)
  expected=$(printf '%b' "$expected")
  [[ "$said" == "$expected" ]] || fail "configuration $cached with ARGS '$args'" "$said" "$expected"
done <<'CASES'
1 2 5||Run configuration: quadratic triangles, level 5 (the default)
1 2 5|--element quad --level 3|Run configuration: quadratic triangles, level 5 (the default), with ARGS: --element quad --level 3
0 1 3||Run configuration: linear quadrilaterals, level 3 (ELEM_TYPE=0 ELEM_DEGREE=1 MESH_LEVEL=3, which the build keeps until they are changed)\nBack to the default, quadratic triangles, level 5: make run DEFAULTS=1
1 2 4|--level 2|Run configuration: quadratic triangles, level 4 (ELEM_TYPE=1 ELEM_DEGREE=2 MESH_LEVEL=4, which the build keeps until they are changed), with ARGS: --level 2\nBack to the default, quadratic triangles, level 5: make run DEFAULTS=1
CASES

vtk=$out/vtkFiles/Dalo_2D_quad_lin/Results_2D_quad_lin_Mesh1.vtk
dat=$out/Matlab_Postprocessing/Dalo_2D_quad_lin/Results_2D_quad_lin_Mesh1.dat
results=$(printf 'Results written:\n  %s\n  %s' "$vtk" "$dat")
run="--element quad --degree 1 --level 1 --mesh-root $source --output-root $out"
# ARGS added to the run above | exit status | a line standard output holds | a line
# standard error holds, or "none" for nothing at all. A run that went well ends with the
# names of its two result files; a failed one names none.
while IFS='|' read -r extra status line error; do
  rm -rf "$out"
  # shellcheck disable=SC2086
  said=$("$make_run" options "$build" $run $extra 2>"$scratch/err")
  code=$?
  [[ $code == "$status" ]] || fail "exit status with '$extra'" "$code" "$status"
  grep -qxF -- "$line" <<<"$said" || fail "standard output with '$extra'" "$said" "$line"
  if ((status == 0)); then
    [[ "$said" == *"$results" && -s "$vtk" && -s "$dat" ]] ||
      fail "result files with '$extra'" "$said" "$results"
  else
    [[ "$said" != *"Results written"* ]] || fail "output of a failed run" "$said" "no results"
  fi
  if [[ "$error" == none ]]; then
    [[ ! -s "$scratch/err" ]] || fail "standard error with '$extra'" "$(cat "$scratch/err")" ""
  else
    grep -qxF -- "$error" "$scratch/err" ||
      fail "standard error with '$extra'" "$(cat "$scratch/err")" "$error"
  fi
done <<CASES
|0|Results written:|none
--errors|0|nodes 9|none
-v|0|Results written:|poisson: stage times
--degree 3|2|$build/bin/poisson $run --degree 3|poisson: error: --degree: 3 not in {1,2} (see poisson --help)
CASES
echo "check_make_run: make run reports its configuration and result files"
