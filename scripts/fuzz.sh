#!/usr/bin/env bash
# Fuzzing with libFuzzer under AddressSanitizer and UBSan (preset "fuzz", built when needed).
#   scripts/fuzz.sh TARGET SECONDS [LIBFUZZER_OPTIONS...]  one campaign; new inputs go to build/fuzz/corpus/TARGET
#   scripts/fuzz.sh --replay [SECONDS]                     every target over its corpus, then SECONDS (default 5)
#                                                          of fuzzing each
#   scripts/fuzz.sh --list                                 the targets
# A finding is written as build/fuzz/findings/TARGET/crash-*; add it to tests/fuzz/corpus/TARGET once mended.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seeds=tests/fuzz/corpus
bin=build/fuzz/tests/fuzz

targets() {
    ls "$seeds"
}

build() {
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-4}" >/dev/null
}

usage() {
    sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

# Leaks count as findings; UBSan stops at its first report, with the stack.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

[[ $# -ge 1 ]] || usage
case "$1" in
--list)
    targets
    ;;
--replay)
    seconds=${2:-5}
    build
    for target in $(targets); do
        [[ -x "$bin/fuzz_$target" ]] || { echo "fuzz: no target fuzz_$target for corpus $target" >&2; exit 1; }
        "$bin/fuzz_$target" -runs=0 "$seeds/$target" >/dev/null 2>"build/fuzz/$target.replay.log" ||
            { cat "build/fuzz/$target.replay.log" >&2; echo "fuzz: $target fails on its corpus" >&2; exit 1; }
        work=$(mktemp -d)
        mkdir -p "build/fuzz/findings/$target"
        "$bin/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="build/fuzz/findings/$target/" \
            "$work" "$seeds/$target" >/dev/null 2>"build/fuzz/$target.short.log" ||
            { tail -n 60 "build/fuzz/$target.short.log" >&2; rm -rf "$work"; echo "fuzz: $target found a fault" >&2; exit 1; }
        rm -rf "$work"
        echo "fuzz: $target: corpus and ${seconds} s clean"
    done
    ;;
-*)
    usage
    ;;
*)
    [[ $# -ge 2 ]] || usage
    target=$1
    seconds=$2
    shift 2
    [[ -d "$seeds/$target" ]] || { echo "fuzz: unknown target $target (see --list)" >&2; exit 2; }
    build
    mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings/$target"
    exec "$bin/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="build/fuzz/findings/$target/" \
        -print_final_stats=1 "$@" "build/fuzz/corpus/$target" "$seeds/$target"
    ;;
esac
