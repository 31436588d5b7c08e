#!/usr/bin/env bash
# Set-up, build and a first run of the simulator: with arguments they go to
# the program; without, it runs the example netlist and shows its list file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build -DSIM_BUILD_TESTS=OFF -DSIM_BUILD_BENCH=OFF
if (($#)); then
  exec "$root/build/program/sim" "$@"
fi
# The example runs in a folder of the build, where its list file goes (a data
# file holds the results of one analysis, and the example has two).
work="$root/build/example"
mkdir -p "$work"
cp "$root/examples/rc_divider.cir" "$work/"
status=0
"$root/build/program/sim" "$work/rc_divider.cir" || status=$?
if [[ -f "$work/rc_divider.out" ]]; then
  echo "--- list file $work/rc_divider.out:"
  cat "$work/rc_divider.out"
fi
exit "$status"
