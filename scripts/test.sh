#!/usr/bin/env bash
# Builds and runs every test of one preset (default: "default"). Prints a short summary and the output of the
# failing tests; the whole log goes to build/PRESET/test.log.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${1:-default}
cd "$root"
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
log="build/$preset/test.log"
echo "building the $preset preset (log in $log)"
if ! cmake --build --preset "$preset" -j "$(nproc)" >"$log" 2>&1; then
  grep -E -B2 -A12 "error|FAILED" "$log" | head -80
  echo "test: the build failed; the whole log is in $log"
  exit 1
fi
echo "running the tests"
status=0
ctest --preset "$preset" -j "$(nproc)" --output-on-failure >>"$log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
  # Each failing test's own output, as ctest printed it under --output-on-failure.
  awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = ($0 ~ /\*\*\*|Failed|Timeout|Exception/) }
       show && !/^ *Start +[0-9]+: /' "$log" | tail -n 400
fi
sed -n '/tests passed, /p; /The following tests FAILED/,$p' "$log" | grep -v "^Errors while running" | head -40
grep -E "^Total Test time" "$log" || true
echo "the whole log is in $log"
exit "$status"
