#!/usr/bin/env bash
# Builds the libFuzzer targets of bench/fuzz with clang in build-fuzz/ and runs
# each over a copy of its seed corpus:
#   fuzz.sh [seconds per target, default 60] [target...]   (default: every target)
# Every finding (a sanitizer report, a crash, a hang past 30 s, memory past
# 2 GB) stops its target with the input saved in build-fuzz/findings/; the
# script then ends with status 1, after the other targets have run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(fuzz_pwls fuzz_reader fuzz_expr fuzz_entry fuzz_snapshot fuzz_catalog fuzz_laplace fuzz_channel fuzz_vecexpr fuzz_datafile fuzz_elfcheck fuzz_digitalfiles fuzz_digitaltables fuzz_sensfile fuzz_logicblock)
fi
bash "$root/scripts/setup.sh" clang libclang-rt-dev
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache} CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSIM_BUILD_FUZZ=ON -DSIM_BUILD_TESTS=OFF -DSIM_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "${SIM_JOBS:-$(nproc)}" --target "${targets[@]}"
findings=$root/build-fuzz/findings
mkdir -p "$findings"
failed=()
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  cp "$root/bench/fuzz/corpus/${target#fuzz_}"/* "$work"/
  # The reader and entry also start from the end-to-end netlists.
  if [[ ( $target == fuzz_reader || $target == fuzz_entry ) && -d $root/tests/netlists ]]; then
    # Numbered copies: netlists of different topics share file names.
    count=0
    while IFS= read -r -d '' netlist; do
      cp "$netlist" "$work/netlist-$((count++))"
    done < <(find "$root/tests/netlists" -type f -size -4k ! -name '*.py' -print0)
  fi
  # A target may ask for options of its own, one per line, in <name>.options.
  options=()
  if [[ -f "$root/bench/fuzz/${target#fuzz_}.options" ]]; then
    mapfile -t options < "$root/bench/fuzz/${target#fuzz_}.options"
  fi
  if ! "$root/build-fuzz/bench/fuzz/$target" -max_total_time="$seconds" -timeout=30 -max_len=512 \
      -rss_limit_mb=2048 -artifact_prefix="$findings/$target-" "${options[@]}" "$work"; then
    failed+=("$target")
  fi
  rm -rf "$work"
done
if ((${#failed[@]})); then
  echo "Fuzzing found faults in: ${failed[*]}; the inputs are in $findings:"
  ls -1 "$findings"
  exit 1
fi
