#!/usr/bin/env bash
# Builds the release preset and runs every benchmark, or only those named.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
for bench in $(find build/release -type f -executable -name 'bench_*' | sort); do
  name=$(basename "$bench")
  if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  echo "== $name"
  "$bench"
done
