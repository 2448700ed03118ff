#!/bin/sh
# Whole runs of `poisson` with each linear solver, stage by stage, on quadratic-triangle
# meshes: one table row per level and solver (wall-clock seconds from the stage table of
# `poisson --verbose`, the whole process timed from outside, which also counts starting
# MPI, and the peak memory). The runs go level by level, the solvers in turn, so that
# the ratios of one level are measured in one sitting; with -r the figures are medians.
# Then the figures the solvers are judged by: at level 9 the solve stage and the whole
# process of cholmod and amg as fractions of ldlt's, and how the time per unknown of the
# amg process grows from level 8 to level 10.
#
#   bench/solver_timing.sh [-b BUILD_DIR] [-l "LEVELS"] [-s "SOLVERS"] [-r REPEATS] [-m RANKS]
#   bench/solver_timing.sh                       levels 7 to 10, ldlt cholmod amg, once
#   bench/solver_timing.sh -l 9 -r 3             level 9, medians of three runs
#   bench/solver_timing.sh -l "8 9" -m 2         also amg on two MPI ranks ("amg/2")
#
# The meshes are written by meshgen into a scratch folder and removed at the end (or
# kept in MESH_ROOT when that is set). Level 10 needs about 3 GiB of disk for the mesh
# and the results, ldlt about 6 GiB of memory and a few minutes there.
set -eu

build_dir=build levels="7 8 9 10" solvers="ldlt cholmod amg" repeats=1 ranks=
while getopts b:l:s:r:m: flag; do
  case $flag in
    b) build_dir=$OPTARG ;;
    l) levels=$OPTARG ;;
    s) solvers=$OPTARG ;;
    r) repeats=$OPTARG ;;
    m) ranks=$OPTARG ;;
    *) exit 2 ;;
  esac
done

poisson=$build_dir/bin/poisson meshgen=$build_dir/bin/meshgen
for program in "$poisson" "$meshgen"; do
  if [ ! -x "$program" ]; then
    echo "solver_timing.sh: $program not found (build it with: make build)" >&2
    exit 1
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/poisson-solvers.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mesh_root=${MESH_ROOT:-$scratch}
runs=$scratch/runs # one line per run: level solver nodes process peak stage=seconds ...

# One run; its line goes to $runs. $1 level, $2 solver label, then the command.
time_run() {
  level=$1 label=$2
  shift 2
  start=$(date +%s.%N)
  if ! "$@" --element tri --degree 2 --level "$level" --mesh-root "$mesh_root" \
    --output-root "$scratch/results" --verbose 2>"$scratch/report" >/dev/null; then
    echo "solver_timing.sh: level $level, $label failed:" >&2
    grep 'error' "$scratch/report" >&2 || cat "$scratch/report" >&2
    return 0
  fi
  end=$(date +%s.%N)
  awk -v level="$level" -v label="$label" -v start="$start" -v end="$end" '
    /read mesh done in/ { nodes = $8 }
    /^poisson: stage times/ { table = 1; next }
    table && /peak memory/ { peak = $(NF - 1); next }
    table && / s$/ {
      stage = $0; sub(/^ +/, "", stage); sub(/ +[0-9.]+ s$/, "", stage); gsub(/ /, "_", stage)
      line = line " " stage "=" $(NF - 1)
    }
    END { printf "%s %s %s %.3f %s%s\n", level, label, nodes, end - start, peak, line }
  ' "$scratch/report" >>"$runs"
  rm -rf "$scratch/results"
}

for level in $levels; do
  [ -d "$mesh_root/MeshData/Dalo_2D_tri_quad/Mesh$level" ] ||
    "$meshgen" 1 2 "$level" "$mesh_root" >/dev/null
  repeat=0
  while [ "$repeat" -lt "$repeats" ]; do
    for solver in $solvers; do
      time_run "$level" "$solver" "$poisson" --solver "$solver"
    done
    if [ -n "$ranks" ]; then
      time_run "$level" "amg/$ranks" env OMPI_ALLOW_RUN_AS_ROOT=1 \
        OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_rmaps_base_oversubscribe=1 \
        mpiexec -n "$ranks" "$poisson" --solver amg
    fi
    repeat=$((repeat + 1))
  done
done

[ -s "$runs" ] || exit 1
awk '
  function median(list,    n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) {
      t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
    }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  {
    key = $1 " " $2
    if (!(key in nodes)) { order[++nkeys] = key; nodes[key] = $3 }
    process[key] = process[key] " " $4; peak[key] = peak[key] " " $5
    for (f = 6; f <= NF; ++f) {
      split($f, pair, "=")
      if (!(pair[1] in known)) { known[pair[1]] = 1; stages[++nstages] = pair[1] }
      seconds[key, pair[1]] = seconds[key, pair[1]] " " pair[2]
    }
  }
  END {
    printf "%-5s %-8s %9s", "level", "solver", "nodes"
    for (s = 1; s <= nstages; ++s) printf " %*s", (length(stages[s]) > 8 ? length(stages[s]) : 8), stages[s]
    printf " %8s %8s\n", "process", "peak_MiB"
    for (k = 1; k <= nkeys; ++k) {
      key = order[k]; split(key, part, " ")
      printf "%-5s %-8s %9s", part[1], part[2], nodes[key]
      for (s = 1; s <= nstages; ++s) {
        m[key, stages[s]] = median(seconds[key, stages[s]])
        printf " %*.3f", (length(stages[s]) > 8 ? length(stages[s]) : 8), m[key, stages[s]]
      }
      p[key] = median(process[key])
      printf " %8.3f %8.1f\n", p[key], median(peak[key])
    }
    print ""
    if (("9 ldlt" in p)) {
      for (k = 1; k <= 2; ++k) {
        solver = k == 1 ? "cholmod" : "amg"
        if (!(("9 " solver) in p)) continue
        printf "level 9, %-7s / ldlt: solve stage %.3f (target <= %.2f), whole process %.3f (target <= %.2f)\n",
          solver, m["9 " solver, "solve"] / m["9 ldlt", "solve"], k == 1 ? 0.30 : 0.17,
          p["9 " solver] / p["9 ldlt"], k == 1 ? 0.40 : 0.28
      }
    }
    if (("8 amg" in p) && ("10 amg" in p)) {
      printf "amg, whole process per unknown: level 8 %.3g s, level 10 %.3g s, growth %+.1f%% (target <= +20%%)\n",
        p["8 amg"] / nodes["8 amg"], p["10 amg"] / nodes["10 amg"],
        100 * ((p["10 amg"] / nodes["10 amg"]) / (p["8 amg"] / nodes["8 amg"]) - 1)
    }
  }' "$runs"
