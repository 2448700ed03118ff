#!/bin/sh
# Whole-run timing of the solver on quadratic-triangle meshes of levels 5 to 9, stage
# by stage, in seconds of wall-clock time: one table row per level. The stages are
# timed by bench_pipeline (Google Benchmark), which calls them as the program does, on
# meshes it generates into a temporary directory; "total" is the sum of the stages and
# "whole run" the time of all stages in one go.
#
#   bench/run_timing.sh [BUILD_DIR] [bench_pipeline options]
#   bench/run_timing.sh build --benchmark_filter='/(5|6|7)/'     levels 5 to 7 only
#
# BUILD_DIR defaults to "build"; `make bench` builds the program and runs this script.
set -eu

build_dir=${1:-build}
[ $# -gt 0 ] && shift
program=$build_dir/bin/bench_pipeline
if [ ! -x "$program" ]; then
  echo "run_timing.sh: $program not found (build it with: make bench)" >&2
  exit 1
fi

csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"$program" --benchmark_format=csv "$@" >"$csv"

# Rows of the CSV: "stage/level/iterations:1/real_time",iterations,real_time,cpu_time,ms,...
awk -F, '
  BEGIN {
    n = split("read assemble neumann reduce solve gradients write_vtk write_dat", stages, " ")
  }
  /^"/ {
    name = $1
    gsub(/"/, "", name)
    split(name, part, "/")
    time[part[2], part[1]] = $3 / 1000
    levels[part[2]] = 1
  }
  END {
    printf "%-6s %9s", "level", "nodes"
    for (s = 1; s <= n; ++s) printf " %10s", stages[s]
    printf " %10s %10s\n", "total", "whole run"
    for (level = 0; level <= 12; ++level) {
      if (!(level in levels)) continue
      side = 2 ^ (level + 1) + 1
      printf "%-6d %9d", level, side * side
      total = 0
      for (s = 1; s <= n; ++s) {
        if ((level, stages[s]) in time) {
          printf " %10.3f", time[level, stages[s]]
          total += time[level, stages[s]]
        } else {
          printf " %10s", "-"
        }
      }
      printf " %10.3f", total
      if ((level, "whole_run") in time) printf " %10.3f\n", time[level, "whole_run"]
      else printf " %10s\n", "-"
    }
  }' "$csv"
