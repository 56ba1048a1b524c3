#!/usr/bin/env bash
# Runs one Windows program under Wine in the prefix of the Windows build
# (BUILD/wine-prefix, made by `wine_test.sh prefix`), without a display:
#   wine_run.sh BUILD PROGRAM [ARGS...]
# The program's output goes to a file, shown afterwards: a pipe would be held
# open by the wineserver. Its exit status is the script's.
set -uo pipefail
build=$(cd "$1" && pwd)
shift
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=""
out=$(mktemp "${TMPDIR:-/tmp}/kestrune-wine-run.XXXXXX")
# Wine and the sound library it loads leave folders in the temporary folder
# (the wineserver's socket, PulseAudio's runtime): they get one beside the
# prefix.
export TMPDIR="$build/wine-tmp"
mkdir -p "$TMPDIR"
wine "$@" >"$out" 2>&1
status=$?
wineserver -w
cat "$out"
rm -f "$out"
exit $status
