#!/bin/sh
# Whole runs of `poisson` timed stage by stage, one table row per mesh level, read from
# the stage table that `poisson --verbose` prints (wall-clock seconds, peak memory).
# The meshes are written by meshgen into a scratch folder, kept there between levels
# and removed at the end (or kept in MESH_ROOT when that is set).
#
#   bench/run_timing.sh [-b BUILD_DIR] [-e tri|quad] [-d 1|2] [-l "LEVELS"] [-- OPTIONS]
#   bench/run_timing.sh                               quadratic triangles, levels 5 to 9
#   bench/run_timing.sh -l "7 8" -- --solver ldlt     other levels, more poisson options
#
# BUILD_DIR defaults to "build"; `make bench` builds the programs and runs this script.
set -eu

build_dir=build element=tri degree=2 levels="5 6 7 8 9"
while getopts b:e:d:l: flag; do
  case $flag in
    b) build_dir=$OPTARG ;;
    e) element=$OPTARG ;;
    d) degree=$OPTARG ;;
    l) levels=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "${1:-}" = "--" ] && shift

poisson=$build_dir/bin/poisson meshgen=$build_dir/bin/meshgen
for program in "$poisson" "$meshgen"; do
  if [ ! -x "$program" ]; then
    echo "run_timing.sh: $program not found (build it with: make build)" >&2
    exit 1
  fi
done
case $element in tri) type=1 ;; quad) type=0 ;; *) echo "run_timing.sh: -e tri or quad" >&2; exit 2 ;; esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/poisson-timing.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mesh_root=${MESH_ROOT:-$scratch}

header_done=
for level in $levels; do
  "$meshgen" "$type" "$degree" "$level" "$mesh_root" >/dev/null
  "$poisson" --element "$element" --degree "$degree" --level "$level" \
    --mesh-root "$mesh_root" --output-root "$scratch/results" --verbose "$@" \
    2>"$scratch/report" >/dev/null || { cat "$scratch/report" >&2; exit 1; }
  # The stage table: "  <stage>   <seconds> s" rows, then total and peak memory.
  awk -v level="$level" -v header="$header_done" '
    /read mesh done in/ { nodes = $8 }
    /^poisson: stage times/ { table = 1; next }
    table && /peak memory/ { peak = $(NF - 1); next }
    table && / s$/ {
      stage = $0; sub(/^ +/, "", stage); sub(/ +[0-9.]+ s$/, "", stage); gsub(/ /, "_", stage)
      names[++n] = stage; seconds[n] = $(NF - 1)
    }
    END {
      if (!header) {
        printf "%-6s %9s", "level", "nodes"
        for (i = 1; i <= n; ++i) printf " %*s", (length(names[i]) > 9 ? length(names[i]) : 9), names[i]
        printf " %9s\n", "peak_MiB"
      }
      printf "%-6s %9s", level, nodes
      for (i = 1; i <= n; ++i) printf " %*s", (length(names[i]) > 9 ? length(names[i]) : 9), seconds[i]
      printf " %9s\n", peak
    }' "$scratch/report"
  header_done=1
done
