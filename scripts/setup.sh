#!/usr/bin/env bash
# Installs what the build, the tests and the fuzz targets need on Debian 12, as root.
# Idempotent: packages already present are left alone, and the non-free component is added to
# the machine's Debian entries only when it is missing (the Triangle library lives there).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libtriangle-dev triangle-bin
  libxml2-dev libxml2-utils
  libgeographiclib-dev proj-bin libproj-dev
  libcgal-dev
  clang-14 libclang-rt-14-dev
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

# Adds the non-free component to the machine's own Debian entries: one-line entries in
# sources.list and sources.list.d/*.list, and deb822 stanzas in sources.list.d/*.sources, whose
# suite belongs to this release (bookworm, bookworm-updates, bookworm-security, ...). Each entry
# keeps its archive host (a machine may use a mirror); no entry of our own is ever written.
# Fails when there is no such entry to edit.
# MC_APT_DIR points the edit at a copy of the folder, to try it out.
apt_dir=${MC_APT_DIR:-/etc/apt}

enable_non_free() {
  local codename
  codename=$( . /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}" )
  if [ -z "$codename" ]; then
    echo "setup: cannot tell the Debian release (no VERSION_CODENAME in /etc/os-release);" \
      "add the non-free component to your Debian entries in $apt_dir by hand" >&2
    return 1
  fi
  local suites="^${codename}(-updates|-security|-backports|-proposed-updates)?\$"
  local found=0 f rc
  local one_line='
    {
      n = split($0, a, /[ \t]+/)
      if (a[1] == "deb") {
        i = 2
        if (substr(a[i], 1, 1) == "[") { while (i <= n && a[i] !~ /\]$/) i++; i++ }
        if (i + 1 <= n && a[i + 1] ~ re) {
          found = 1; has = 0
          for (j = i + 2; j <= n; j++) if (a[j] == "non-free") has = 1
          if (!has) $0 = $0 " non-free"
        }
      }
      print
    }
    END { exit(found ? 0 : 3) }'
  local deb822='
    function flush(   i, k, n, w, debian, comp, off) {
      debian = 0; comp = 0; off = 0
      for (i = 1; i <= cnt; i++) {
        if (buf[i] ~ /^Suites:/) {
          n = split(substr(buf[i], 8), w, /[ \t]+/)
          for (k = 1; k <= n; k++) if (w[k] ~ re) debian = 1
        }
        if (buf[i] ~ /^Types:/ && buf[i] !~ /[ \t]deb([ \t]|$)/) off = 1
        if (buf[i] ~ /^Enabled:[ \t]*no/) off = 1
        if (buf[i] ~ /^Components:/) comp = i
      }
      if (debian && comp && !off) {
        found = 1
        if (buf[comp] !~ /[ \t]non-free([ \t]|$)/) buf[comp] = buf[comp] " non-free"
      }
      for (i = 1; i <= cnt; i++) print buf[i]
      cnt = 0
    }
    /^[ \t]*$/ { flush(); print; next }
    { buf[++cnt] = $0 }
    END { flush(); exit(found ? 0 : 3) }'
  for f in "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    rc=0
    if [[ $f == *.sources ]]; then
      awk -v re="$suites" "$deb822" "$f" > "$f.mc-edit" || rc=$?
    else
      awk -v re="$suites" "$one_line" "$f" > "$f.mc-edit" || rc=$?
    fi
    if [ "$rc" -eq 0 ]; then
      found=1
      # Written in place, so that the file keeps its owner and mode.
      cmp -s "$f" "$f.mc-edit" || cat "$f.mc-edit" > "$f"
    elif [ "$rc" -ne 3 ]; then
      rm -f "$f.mc-edit"
      echo "setup: could not edit $f" >&2
      return 1
    fi
    rm -f "$f.mc-edit"
  done
  if [ "$found" -eq 0 ]; then
    echo "setup: no Debian entry for '$codename' was found in $apt_dir/sources.list or $apt_dir/sources.list.d/" \
      "to add the non-free component to (needed for libtriangle-dev); add 'non-free' to the" \
      "components of your Debian entry or mirror, then run this script again" >&2
    return 1
  fi
}

enable_non_free
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
