#!/usr/bin/env bash
# Installs the built package the way a user does (apt-get install ./file),
# checks what it installed and that the program runs from there, then purges
# it and checks that nothing of it is left: no file it installed, no
# dpkg record. Needs root (or sudo); it changes the system's package set, so
# it runs apart from `make test`:
#
#   make deb && sudo make test-deb        (scripts/test-deb.sh OUT)
#
# A kestrune package already installed is refused rather than replaced.
set -euo pipefail
out="$(realpath -m "${1:-out}")"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

deb=$(ls "$out"/kestrune_*_amd64.deb 2>/dev/null | head -n 1 || true)
[ -n "$deb" ] || { echo "test-deb: no $out/kestrune_*_amd64.deb; run make deb first" >&2; exit 1; }
if dpkg-query -W -f='${Status}' kestrune 2>/dev/null | grep -q 'installed'; then
  echo "test-deb: kestrune is installed already; purge it first" >&2
  exit 1
fi
version=$(dpkg-deb -f "$deb" Version)
fail() { echo "test-deb: FAIL: $*" >&2; status=1; }
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "test-deb: installing $deb" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -q "$deb" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2; echo "test-deb: FAIL: apt-get install" >&2; exit 1; }
dpkg-query -L kestrune | sort >"$work/files"

for f in /usr/libexec/xscreensaver/kestrune /usr/share/xscreensaver/config/kestrune.xml \
         /usr/share/applications/screensavers/kestrune.desktop /usr/share/man/man6/kestrune.6.gz \
         /usr/share/doc/kestrune/README.html /usr/share/doc/kestrune/copyright \
         /usr/share/doc/kestrune/changelog.gz; do
  [ -f "$f" ] || fail "$f is not installed"
done
readelf -S -W /usr/libexec/xscreensaver/kestrune | grep -q '\.debug_' && fail "the program is not stripped"
got=$(/usr/libexec/xscreensaver/kestrune --version) || fail "kestrune --version"
[ "$got" = "kestrune $version" ] || fail "kestrune --version says \"$got\", the package is $version"

# It runs: a few frames headless, ended by the frame count as by a key.
mkdir -p "$work/run/tmp" "$work/run/config"
if ! (cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY KESTRUNE_HEADLESS=1 KESTRUNE_EXIT_AFTER_FRAMES=3 \
      KESTRUNE_FRAME_MS=20 SDL_AUDIODRIVER=dummy TMPDIR="$work/run/tmp" XDG_CONFIG_HOME="$work/run/config" \
      timeout 300 /usr/libexec/xscreensaver/kestrune /s >"$work/run.log" 2>&1); then
  cat "$work/run.log" >&2; fail "the installed program did not run to its end"
fi
[ -z "$(ls -A "$work/run/tmp")" ] || fail "the run left files in its temporary folder"

echo "test-deb: purging" >&2
$sudo apt-get purge -y -q kestrune >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "apt-get purge"; }
if dpkg-query -W kestrune >/dev/null 2>&1; then fail "dpkg still knows kestrune after the purge"; fi
while read -r f; do
  case "$f" in
    /.|/usr|/usr/*/|/usr/libexec|/usr/share|/usr/share/doc|/usr/share/man|/usr/share/man/man6|/usr/share/applications|/usr/share/xscreensaver|/usr/share/xscreensaver/config|/usr/share/applications/screensavers|/usr/libexec/xscreensaver) continue ;;
  esac
  # Folders shared with other packages stay; anything of ours must be gone.
  if [ -e "$f" ] && ! { [ -d "$f" ] && dpkg-query -S "$f" >/dev/null 2>&1; }; then
    fail "$f is left after the purge"
  fi
done <"$work/files"
ls /var/lib/dpkg/info/kestrune.* >/dev/null 2>&1 && fail "dpkg's records of kestrune are left"

[ $status -eq 0 ] && echo "test-deb: kestrune $version installed, ran, and was purged without a trace" >&2
exit $status
