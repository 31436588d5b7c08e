#!/usr/bin/env bash
# Set-up, build and a first run of the simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build -DSIM_BUILD_TESTS=OFF -DSIM_BUILD_BENCH=OFF
"$root/build/Main/sim" "$@"
