#!/usr/bin/env bash
# Fetches Debian's lwip source package into .deps/lwip-<version>/ when it is missing.
#
# apt runs on a private folder (.deps/apt): its source list is derived from the machine's own apt sources with
# every entry turned into a source entry, and its lists and cache live there too, so no mirror is named here and
# the machine's apt configuration and state stay untouched. apt-get checks the downloaded files against the signed
# index; dpkg-source checks them against the .dsc again while unpacking.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$root/.deps"

if compgen -G "$deps/lwip-*/src/core/init.c" >/dev/null; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

for tool in apt-get dpkg-source; do
  if ! command -v "$tool" >/dev/null; then
    echo "fetch-lwip: $tool is missing (scripts/packages.txt lists dpkg-dev)" >&2
    exit 1
  fi
done

apt_dir="$deps/apt"
"${sudo_cmd[@]}" rm -rf "$apt_dir" "$deps/.lwip-unpack"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
: >"$apt_dir/sources.list"

# One-line format: "deb" lines become "deb-src" lines, options in brackets kept as they are.
derive_list() {
  sed -n -E -e 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' -e '/^[[:space:]]*deb-src[[:space:]]/p' "$1"
}

# deb822 format: stanzas of binary or source packages with Types rewritten; "Enabled: no" stanzas dropped.
derive_sources() {
  awk '
    function flush() {
      if (n > 0 && has_deb && !disabled) {
        for (i = 1; i <= n; i++) print lines[i]
        print ""
      }
      n = 0; has_deb = 0; disabled = 0
    }
    /^[[:space:]]*$/ { flush(); next }
    /^[[:space:]]*#/ { next }
    tolower($1) == "types:" {
      for (i = 2; i <= NF; i++) if ($i == "deb" || $i == "deb-src") has_deb = 1
      lines[++n] = "Types: deb-src"
      next
    }
    tolower($1) == "enabled:" && tolower($2) == "no" { disabled = 1 }
    { lines[++n] = $0 }
    END { flush() }
  ' "$1"
}

if [ -f /etc/apt/sources.list ]; then
  derive_list /etc/apt/sources.list >>"$apt_dir/sources.list"
fi
shopt -s nullglob
for list in /etc/apt/sources.list.d/*.list; do
  derive_list "$list" >>"$apt_dir/sources.list.d/$(basename "$list")"
done
for sources in /etc/apt/sources.list.d/*.sources; do
  derive_sources "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
done
shopt -u nullglob

apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  # Root drops to the _apt user for downloads, which may not reach this tree; the index signatures are checked
  # either way.
  -o "APT::Sandbox::User=root"
  -qq
)

echo "fetch-lwip: fetching Debian's lwip source package"
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update
(cd "$apt_dir/download" && "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" source --download-only lwip)

dsc=$(ls "$apt_dir/download"/lwip_*.dsc | head -n 1)
version=$(sed -n -E 's/^Version:[[:space:]]*([0-9]+:)?([^-+~]+).*/\2/p' "$dsc" | head -n 1)
target="$deps/lwip-$version"
staging="$deps/.lwip-unpack"
"${sudo_cmd[@]}" rm -rf "$target"
# The .dsc carries the uploader's signature, whose key this machine need not have; apt has already matched the
# .dsc against the signed index, so that warning is shown only when unpacking fails.
if ! log=$("${sudo_cmd[@]}" dpkg-source --no-copy -x "$dsc" "$staging" 2>&1); then
  echo "$log" >&2
  exit 1
fi
"${sudo_cmd[@]}" mv "$staging" "$target"
if [ ${#sudo_cmd[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" chown -R "$(id -u):$(id -g)" "$deps"
fi
"${sudo_cmd[@]}" rm -rf "$apt_dir"
echo "fetch-lwip: lwIP $version in ${target#"$root"/}"
