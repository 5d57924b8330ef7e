#!/usr/bin/env bash
# Makes sure the Debian packages of the given groups (scripts/debian-packages)
# are installed: installs the missing ones when run as root, otherwise prints
# the exact apt-get line and fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
want=()
for group in "$@"; do
  line=$(grep -E "^${group}:" "$here/debian-packages" || true)
  if [ -z "$line" ]; then echo "ensure-deps: unknown group '$group'" >&2; exit 2; fi
  read -r -a pkgs <<<"${line#*:}"
  want+=("${pkgs[@]}")
done
missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "ensure-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages. Run as root:"
  echo "  apt-get install -y ${missing[*]}"
  exit 1
fi
