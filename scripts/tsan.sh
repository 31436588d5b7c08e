#!/usr/bin/env bash
# Builds the run-control tests under ThreadSanitizer in build-tsan/ and runs
# the tests of runs on threads of their own; a data race fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
jobs=${SIM_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DSIM_TSAN=ON -DSIM_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target runcontrol_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$root/scripts/private_test_env.sh" \
  "$root/build-tsan/runcontrol/runcontrol_tests" --gtest_filter='ParallelRuns.*:ParallelLogicBlockRuns.*'
