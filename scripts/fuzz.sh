#!/usr/bin/env bash
# Builds the libFuzzer targets of bench/fuzz with clang in build-fuzz/ and runs
# each over a copy of its seed corpus:
#   fuzz.sh [seconds per target, default 60] [target...]   (default: every target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(fuzz_pwls fuzz_reader fuzz_expr fuzz_entry fuzz_snapshot)
fi
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache} CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSIM_BUILD_FUZZ=ON -DSIM_BUILD_TESTS=OFF -DSIM_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "${SIM_JOBS:-$(nproc)}" --target "${targets[@]}"
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  cp "$root/bench/fuzz/corpus/${target#fuzz_}"/* "$work"/
  # The reader and entry also start from the end-to-end netlists.
  if [[ ( $target == fuzz_reader || $target == fuzz_entry ) && -d $root/tests/netlists ]]; then
    find "$root/tests/netlists" -type f -size -4k -exec cp -t "$work" {} +
  fi
  # A target may ask for options of its own, one per line, in <name>.options.
  options=()
  if [[ -f "$root/bench/fuzz/${target#fuzz_}.options" ]]; then
    mapfile -t options < "$root/bench/fuzz/${target#fuzz_}.options"
  fi
  "$root/build-fuzz/bench/fuzz/$target" -max_total_time="$seconds" -timeout=30 -max_len=512 -rss_limit_mb=2048 \
    "${options[@]}" "$work"
  rm -rf "$work"
done
