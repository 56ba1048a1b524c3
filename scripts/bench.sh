#!/usr/bin/env bash
# Runs every benchmark program that the build produced.
set -euo pipefail
build="$1"
for b in "$build"/bench/*/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5
done
