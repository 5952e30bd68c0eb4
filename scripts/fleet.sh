#!/usr/bin/env bash
# Starts N simulated devices in real time, each with its own state folder and forwarded ports, waits until every
# one has reached "Startup complete", lets them idle and reports CPU and memory per device.
#
#   scripts/fleet.sh [-n DEVICES] [-s SECONDS] [-p FIRST_PORT] [-b SIMULATOR] [-k]
#
# -n devices (default 10), -s idle seconds measured (default 30), -p first host port (default 20000; each device
# takes three: HTTP, command line, iperf), -b the simulator (default build/release/velmora-sim, built first), -k keep
# the state folders. Exit status 1 when a device did not start or died.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
devices=10
seconds=30
first_port=20000
simulator="$root/build/release/velmora-sim"
given=0
keep=0
while getopts "n:s:p:b:k" option; do
  case $option in
    n) devices=$OPTARG ;;
    s) seconds=$OPTARG ;;
    p) first_port=$OPTARG ;;
    b) simulator=$OPTARG given=1 ;;
    k) keep=1 ;;
    *) sed -n '5,9p' "$0" >&2; exit 2 ;;
  esac
done
if [ "$given" = 0 ]; then
  # The fleet measures the release build: it is built (or brought up to date) first.
  (cd "$root" && bash scripts/setup.sh && cmake --preset release >/dev/null &&
    cmake --build --preset release -j "$(nproc)" --target velmora-sim >/dev/null) ||
    { echo "fleet: the release build of the simulator failed" >&2; exit 2; }
fi
[ -x "$simulator" ] || { echo "fleet: no simulator at $simulator" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/fleet.XXXXXX")
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$keep" = 0 ]; then rm -rf "$work"; else echo "state folders kept in $work"; fi
}
trap stop_all EXIT

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
status_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
pss_kb() { awk '$1 == "Pss:" {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }

started=$(date +%s%N)
for ((i = 0; i < devices; i++)); do
  port=$((first_port + 3 * i))
  mkdir -p "$work/device$i"
  "$simulator" --time real --state "$work/device$i/state" --seed "$i" \
    --forward "$port:80" --forward "$((port + 1)):23" --forward "$((port + 2)):5001" \
    </dev/null >"$work/device$i/console.log" 2>&1 &
  pids+=($!)
done

# Every device must reach the end of its start-up within a minute, however loaded the machine is.
failed=0
for ((i = 0; i < devices; i++)); do
  for ((wait_ms = 0; wait_ms < 60000; wait_ms += 50)); do
    grep -q "Startup complete" "$work/device$i/console.log" 2>/dev/null && break
    kill -0 "${pids[$i]}" 2>/dev/null || break
    sleep 0.05
  done
  if ! grep -q "Startup complete" "$work/device$i/console.log" 2>/dev/null; then
    echo "fleet: device $i did not reach \"Startup complete\" (console in $work/device$i/console.log)" >&2
    keep=1
    failed=1
  fi
done
all_up_ms=$((($(date +%s%N) - started) / 1000000))
[ "$failed" = 0 ] || exit 1

sleep 2 # let the USB link and the network settle before measuring idle
declare -a before
for ((i = 0; i < devices; i++)); do before[$i]=$(cpu_ticks "${pids[$i]}"); done
sleep "$seconds"

printf '%-8s %8s %9s %9s %8s\n' device "cpu %" "rss MB" "pss MB" threads
total_ticks=0
total_pss=0
total_rss=0
for ((i = 0; i < devices; i++)); do
  pid=${pids[$i]}
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "fleet: device $i died while idle (console in $work/device$i/console.log)" >&2
    keep=1
    exit 1
  fi
  ticks=$(($(cpu_ticks "$pid") - before[i]))
  rss=$(status_kb "$pid" VmRSS)
  pss=$(pss_kb "$pid")
  threads=$(status_kb "$pid" Threads)
  total_ticks=$((total_ticks + ticks))
  total_rss=$((total_rss + rss))
  total_pss=$((total_pss + pss))
  awk -v d="$i" -v t="$ticks" -v hz="$ticks_per_second" -v s="$seconds" -v r="$rss" -v p="$pss" -v n="$threads" \
    'BEGIN { printf "%-8s %8.2f %9.1f %9.1f %8d\n", d, 100 * t / hz / s, r / 1024, p / 1024, n }'
done
awk -v n="$devices" -v t="$total_ticks" -v hz="$ticks_per_second" -v s="$seconds" -v r="$total_rss" \
  -v p="$total_pss" -v up="$all_up_ms" 'BEGIN {
    printf "%d devices up in %d ms; idle over %d s: %.2f %% of a CPU per device (%.1f %% in all), ",
      n, up, s, 100 * t / hz / s / n, 100 * t / hz / s
    printf "%.1f MB resident (%.1f MB proportional) per device\n", r / 1024 / n, p / 1024 / n
  }'
