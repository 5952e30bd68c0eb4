#!/usr/bin/env bash
# Builds the simulator and starts the simulated device. Extra arguments go to the simulator.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target velmora-sim
exec build/default/velmora-sim "$@"
