#!/bin/sh
# scripts/check-includes refuses a tree whose includes point the wrong way, naming the
# file, the line and the rule, and accepts the same tree with the include turned round.
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/low" "$tree/src/high"
echo 'set(POISSON_SUBSYSTEMS low high)' >"$tree/src/CMakeLists.txt"
printf '#pragma once\n#include "high/upper.h"\n' >"$tree/src/low/lower.h"
printf '#pragma once\n' >"$tree/src/high/upper.h"
said=$("$check" "$tree") && { echo "a wrong-way include was accepted"; exit 1; }
expected="$tree/src/low/lower.h:2: #include \"high/upper.h\": low/ may not include from high/, which builds on it"
[ "$said" = "$expected" ] || { printf 'said:\n%s\nexpected:\n%s\n' "$said" "$expected"; exit 1; }
printf '#pragma once\n' >"$tree/src/low/lower.h"
printf '#pragma once\n#include "low/lower.h"\n' >"$tree/src/high/upper.h"
"$check" "$tree" >/dev/null || { echo "a right-way include was refused"; exit 1; }
