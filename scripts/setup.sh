#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, as root. Idempotent: packages
# already present are left alone, and the non-free component is added to apt's sources
# only when it is missing (the Triangle library lives there).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libtriangle-dev triangle-bin
  libxml2-dev libxml2-utils
  libgeographiclib-dev proj-bin libproj-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

# Make sure the non-free component is enabled for the Debian archive.
enable_non_free() {
  local changed=0
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # Every Components line needs "non-free" as a word of its own ("non-free-firmware" is
    # another component).
    if grep -E '^Components:' /etc/apt/sources.list.d/debian.sources | grep -Evq '[[:space:]]non-free([[:space:]]|$)'; then
      sed -i -E '/^Components:/ { /[[:space:]]non-free([[:space:]]|$)/! s/$/ non-free/ }' /etc/apt/sources.list.d/debian.sources
      changed=1
    fi
  fi
  if [ -f /etc/apt/sources.list ] && grep -Eq '^deb ' /etc/apt/sources.list; then
    if ! grep -Eq '^deb .* non-free( |$)' /etc/apt/sources.list; then
      sed -i -E '/^deb / { / non-free( |$)/! s/$/ non-free/ }' /etc/apt/sources.list
      changed=1
    fi
  fi
  if ! grep -rEqs '[[:space:]]non-free([[:space:]]|$)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo 'deb http://deb.debian.org/debian bookworm main non-free' > /etc/apt/sources.list.d/non-free.list
    changed=1
  fi
  return $changed
}

enable_non_free || true
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
