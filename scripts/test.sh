#!/usr/bin/env bash
# Set-up, build and the whole test suite. With SIM_SANITIZE=1 the build runs
# under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
if [[ "${SIM_SANITIZE:-0}" == 1 ]]; then
  dir=build-asan; args=(-DSIM_SANITIZE=ON -DSIM_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
else
  # Line tables only: a third less compile time than full debug information,
  # and a backtrace still names files and lines.
  dir=build-test; args=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
fi
bash "$root/scripts/build.sh" "$dir" "${args[@]}"
# No library reaches one above it in the library stack (includes, links, symbols).
python3 "$root/scripts/check_layers.py" "$root" "$root/$dir"
ctest --test-dir "$root/$dir" -j "${SIM_JOBS:-$(nproc)}" --output-on-failure --timeout 600
