#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: when everything
# is already there it only checks and returns.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

wanted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/packages.txt")
missing=()
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# unrar (the format's reference decoder, used by the archive tests) lives in non-free.
need_unrar=0
[ -x /usr/bin/unrar-nonfree ] || need_unrar=1

if [ ${#missing[@]} -eq 0 ] && [ $need_unrar -eq 0 ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ $need_unrar -eq 1 ] && ! grep -rqs 'non-free' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "setup: enabling Debian's non-free component for unrar" >&2
  echo 'Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: non-free
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | $sudo tee /etc/apt/sources.list.d/kestrune-non-free.sources >/dev/null
fi
[ $need_unrar -eq 1 ] && missing+=(unrar)
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
