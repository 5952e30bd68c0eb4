#!/usr/bin/env bash
# Builds the release preset and runs every benchmark, or only those named, then prints one table of the
# figures against their references (scripts/bench_table.py). Each program's JSON report stays in
# build/release/bench/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
reports=build/release/bench
rm -rf "$reports"
mkdir -p "$reports"
failed=()
for bench in $(find build/release -type f -executable -name 'bench_*' | sort); do
  name=$(basename "$bench")
  if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  echo "== $name"
  "$bench" --benchmark_out="$reports/$name.json" --benchmark_out_format=json || failed+=("$name")
done
echo
python3 scripts/bench_table.py "$reports"
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
