#!/usr/bin/env bash
# `make run`: the test window where a display exists, otherwise a short headless
# run of the saver whose frames are written as PNG files.
set -euo pipefail
build="$1"; out="$2"
exe="$build/kestrune"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${KESTRUNE_HEADLESS:-0}" != 1 ]; then
  exec "$exe" /t
fi
mkdir -p "$out"
rm -f "$out"/frame-*.png
echo "No display: running the saver headless for a few seconds of show time into $out/"
KESTRUNE_HEADLESS=1 KESTRUNE_CAPTURE_DIR="$out" KESTRUNE_FRAME_MS=40 \
KESTRUNE_CAPTURE_EVERY="${KESTRUNE_CAPTURE_EVERY:-5}" KESTRUNE_EXIT_AFTER_FRAMES="${KESTRUNE_EXIT_AFTER_FRAMES:-150}" \
  "$exe" /s
n=$(ls "$out"/frame-*.png 2>/dev/null | wc -l)
echo "Done: $n frames in $out/ (frame-000001.png, ...)"
