#!/usr/bin/env bash
# Builds the Debian package with the Debian tools from a copy of the tree (the
# files git knows, as they are in the worktree), so that dpkg-buildpackage
# writes nothing beside the tree: kestrune_<version>_amd64.deb and its -dbgsym
# land in OUT, and lintian checks them.
#
#   scripts/deb.sh WORK OUT [JOBS]
#
# A compiler launcher in the environment (CMAKE_CXX_COMPILER_LAUNCHER=ccache)
# is used when it is set; the package does not need it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(realpath -m "${1:?work folder}")"
out="$(realpath -m "${2:?output folder}")"
jobs="${3:-$(nproc)}"

cd "$here"
version="$(dpkg-parsechangelog -S Version)"
src="$work/kestrune-$version"
rm -rf "$work"
mkdir -p "$src" "$out"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$src"

cd "$src"
echo "deb: building kestrune $version in $src" >&2
DEB_BUILD_OPTIONS="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
  dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log" >&2
  echo "deb: dpkg-buildpackage failed; the whole log is $work/build.log" >&2
  exit 1
}

changes="$work/kestrune_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
echo "deb: lintian" >&2
lintian --fail-on error,warning "$changes"

rm -f "$out"/kestrune_*.deb "$out"/kestrune-dbgsym_*.deb
cp "$work"/kestrune_"$version"_*.deb "$work"/kestrune-dbgsym_"$version"_*.deb "$out"/
ls -l "$out"/kestrune*_"$version"_*.deb
