#!/usr/bin/env bash
# The Windows program under Wine, on an X server of the test's own:
#
#   wine_test.sh prefix  BUILD   makes the Wine prefix the other runs share
#   wine_test.sh saver   BUILD   /s shows the loading picture, then a changing
#                                landscape; a key press ends it with status 0
#                                and no "bas" temporary file is left behind
#   wine_test.sh config  BUILD   /c driven by key presses writes the settings
#                                to the registry (read back with `wine reg`)
#   wine_test.sh preview BUILD   /p runs inside a window of another process
#                                (preview_host.exe) and ends with it
#
# KESTRUNE_WINE_SHOTS=DIR keeps the screen shots of a run there.
#
# BUILD is the Windows build folder (kestrune.scr, preview_host.exe). The
# prefix lives in BUILD/wine-prefix; each run starts and stops its own X
# server and wineserver. Wine's output always goes to files: a pipe would be
# held open by the wineserver.
set -euo pipefail
scenario=$1
build=$(cd "$2" && pwd)
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-wine.XXXXXX")
# Wine and the sound library it loads leave folders in the temporary folder
# (the wineserver's socket, PulseAudio's runtime): they get one beside the
# prefix.
export TMPDIR="$build/wine-tmp"
mkdir -p "$TMPDIR"
xvfb_pid=""
wine_pids=()

fail() { echo "FAIL: $*" >&2; exit 1; }

cleanup() {
  local status=$?
  for p in "${wine_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -d "$WINEPREFIX" ] && DISPLAY="" wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  if [ -n "${KESTRUNE_WINE_SHOTS:-}" ]; then
    mkdir -p "$KESTRUNE_WINE_SHOTS"
    cp "$scratch"/*.png "$KESTRUNE_WINE_SHOTS"/ 2>/dev/null || true
  fi
  if [ $status -ne 0 ]; then
    for f in "$scratch"/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  fi
  rm -rf "$scratch"
  exit $status
}
trap cleanup EXIT

start_x() {
  exec 5>"$scratch/display"
  Xvfb -displayfd 5 -screen 0 800x600x24 +extension GLX -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
  done
  exec 5>&-
  [ -s "$scratch/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$scratch/display")"
}

# The root window as a PNG.
shot() { import -silent -window root "$1" 2>/dev/null; }
mean() { convert "$1" -format '%[fx:mean]' info:; }
# Pixels that differ between two pictures.
differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Waits up to $2 seconds for a window whose title is $1; prints its id.
wait_window() {
  local id=""
  for _ in $(seq $(($2 * 5))); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

reg_value() {
  wine reg query 'HKCU\Software\Ombrivale\Kestrune' /v "$1" >"$scratch/reg.log" 2>&1 || return 1
  local hex
  hex=$(tr -d '\r' <"$scratch/reg.log" | awk -v n="$1" '$1 == n && $2 == "REG_DWORD" { print $3 }')
  [ -n "$hex" ] && printf '%d\n' "$hex"
}

case "$scenario" in
prefix)
  rm -rf "$WINEPREFIX"
  DISPLAY="" wineboot -i >"$scratch/wineboot.log" 2>&1 || fail "wineboot -i"
  DISPLAY="" wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || fail "no prefix made"
  exit 0
  ;;

saver)
  start_x
  wine "$build/kestrune.scr" /s >"$scratch/saver.log" 2>&1 &
  saver=$!
  wine_pids+=("$saver")
  # Shots every quarter second: the first picture that is not black is the
  # loading screen, which stays until the scene is loaded; then the camera
  # moves and each shot differs from the one before.
  loading="" moving=0 previous=""
  for i in $(seq 600); do
    kill -0 "$saver" 2>/dev/null || fail "the saver ended by itself"
    shot "$scratch/s.png" || { sleep 0.25; continue; }
    if [ -z "$loading" ]; then
      if above "$(mean "$scratch/s.png")" 0.02; then
        loading="$scratch/loading.png"
        cp "$scratch/s.png" "$loading"
      fi
    elif [ "$(differ "$previous" "$scratch/s.png")" -gt 2000 ] &&
         [ "$(differ "$loading" "$scratch/s.png")" -gt 20000 ]; then
      moving=$((moving + 1))
      [ $moving -ge 3 ] && break
    fi
    [ -n "$loading" ] && cp "$scratch/s.png" "$scratch/previous.png" && previous="$scratch/previous.png"
    sleep 0.25
  done
  [ -n "$loading" ] || fail "nothing but black on the screen"
  [ $moving -ge 3 ] || fail "the picture does not change after the loading screen"
  xdotool key x
  status=0
  for _ in $(seq 100); do kill -0 "$saver" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$saver" 2>/dev/null && fail "a key press did not end the saver"
  wait "$saver" || status=$?
  [ $status -eq 0 ] || fail "the saver ended with status $status"
  DISPLAY="" wineserver -w
  left=$(find "$WINEPREFIX/drive_c" -iname 'bas*.tmp' 2>/dev/null)
  [ -z "$left" ] || fail "the audio library's temporary file is left: $left"
  ;;

config)
  start_x
  wine reg delete 'HKCU\Software\Ombrivale\Kestrune' /f >"$scratch/reg-delete.log" 2>&1 || true
  wine "$build/kestrune.scr" /c >"$scratch/config.log" 2>&1 &
  config=$!
  wine_pids+=("$config")
  wait_window "Kestrune Configuration" 60 >/dev/null || fail "no configuration dialog"
  sleep 1
  # The focus starts on "Use Desktop Settings" (the mode list before it is
  # off while the desktop's mode is used): the space bar clears it, Return
  # presses OK.
  xdotool key space
  sleep 0.5
  xdotool key Return
  for _ in $(seq 100); do kill -0 "$config" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$config" 2>/dev/null && fail "OK did not close the dialog"
  wait "$config" || fail "the dialog's process failed"
  # Booleans are stored as 2 (on) and 1 (off).
  [ "$(reg_value UseDesktopSettings)" = 1 ] || fail "UseDesktopSettings is not off: $(cat "$scratch/reg.log")"
  [ "$(reg_value ShowTime)" = 2 ] || fail "ShowTime is not on: $(cat "$scratch/reg.log")"
  [ "$(reg_value MusicVolume)" = 100 ] || fail "MusicVolume is not 100: $(cat "$scratch/reg.log")"
  width=$(reg_value Width)
  [ -n "$width" ] && [ "$width" -gt 0 ] || fail "no Width written: $(cat "$scratch/reg.log")"
  ;;

preview)
  # Wine (8.0) gives a window of one process no surface to paint on when its
  # parent belongs to another, so the picture itself cannot be read back
  # from the screen here; the run is checked from both sides instead: the
  # preview's window appears in the host's and covers its client area, and
  # the preview ends, with status 0, when the host closes.
  start_x
  wine "$build/tests/windows/preview_host.exe" 'Z:'"${scratch//\//\\}"'\host.txt' 60 >"$scratch/host.log" 2>&1 &
  host=$!
  wine_pids+=("$host")
  for _ in $(seq 300); do [ -s "$scratch/host.txt" ] && break; sleep 0.2; done
  [ -s "$scratch/host.txt" ] || fail "the preview host wrote no handle"
  read -r handle x y w h <<<"$(head -1 "$scratch/host.txt" | tr -d '\r')"
  wine "$build/kestrune.scr" /p "$handle" >"$scratch/preview.log" 2>&1 &
  preview=$!
  wine_pids+=("$preview")
  for _ in $(seq 300); do grep -q '^child' "$scratch/host.txt" && break; sleep 0.2; done
  child=$(grep '^child' "$scratch/host.txt" | tr -d '\r' || true)
  [ -n "$child" ] || fail "no preview window appeared in the host's window"
  [ "$child" = "child $w $h" ] || fail "the preview window ($child) does not cover the host's $w x $h"
  for _ in $(seq 150); do kill -0 "$preview" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$preview" 2>/dev/null && fail "the preview did not end with its host"
  status=0
  wait "$preview" || status=$?
  [ $status -eq 0 ] || fail "the preview ended with status $status"
  ;;

*)
  fail "unknown scenario $scenario"
  ;;
esac
