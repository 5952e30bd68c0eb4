#!/usr/bin/env bash
# Checks that every C and C++ file of the project is formatted as .clang-format says (clang-format 14, dry run);
# with --fix, formats them in place. Generated files are left out.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format is missing (scripts/packages.txt lists clang-format-14)" >&2
  exit 1
fi
# Generated: the zone table (tools/tzgen).
mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp' ':!:platform/utz/utz_table.cpp')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
else
  "$format" --dry-run --Werror "${files[@]}"
fi
