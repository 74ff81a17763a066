#!/usr/bin/env bash
# The long fuzz runs whose figures the README gives. Builds the fuzzers as the test command does,
# then runs each target from its seeds for a fixed number of executions, a few targets at a time,
# and prints one table row per target: executions, seconds, the corpus at the end (inputs and
# bytes), and the result (a finding leaves its crash file in build/fuzz/long/). Exits non-zero
# when any target had a finding.
#   tools/fuzz-long.sh [TARGET...]    all targets of fuzz/ when none is named
#   HW_FUZZ_RUNS       executions per target (default 10000000)
#   HW_FUZZ_PARALLEL   targets run at once (default 3)
#   HW_FUZZ_FORK       0: each target in one process (default); N: in libFuzzer's fork mode with N
#                      processes sharing the corpus, executions counted over all of them
#   HW_FUZZ_MAX_SECONDS  stops a target earlier, after this many seconds (default 0: no bound)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=$ROOT/build/fuzz
OUT=$BUILD/long
export RUNS=${HW_FUZZ_RUNS:-10000000} MAX_SECONDS=${HW_FUZZ_MAX_SECONDS:-0} BUILD OUT ROOT
export FORK=${HW_FUZZ_FORK:-0}
PARALLEL=${HW_FUZZ_PARALLEL:-3}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHW_FUZZ=ON \
  -DHW_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j "$PARALLEL" --target "${targets[@]}" >/dev/null
mkdir -p "$OUT"

run_one() {
  local name=$1 corpus=$OUT/corpus/$1 log=$OUT/$1.log start end result
  mkdir -p "$corpus"
  local seeds=()
  [ -d "$ROOT/fuzz/seeds/$name" ] && seeds=("$ROOT/fuzz/seeds/$name")
  # Fork mode would skip time-outs and out-of-memory inputs unless told otherwise.
  local mode=()
  if [ "$FORK" -gt 0 ]; then mode=(-fork="$FORK" -ignore_timeouts=0 -ignore_ooms=0); fi
  start=$(date +%s)
  if (cd "$OUT" && "$BUILD/fuzz/$name" "${mode[@]}" -runs="$RUNS" -max_total_time="$MAX_SECONDS" \
    -print_final_stats=1 "$corpus" "${seeds[@]}") \
    >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING, see $log"
  fi
  end=$(date +%s)
  local execs corp
  if [ "$FORK" -gt 0 ]; then
    # The parent's status lines count the executions of all its processes.
    execs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
    corp="$(find "$corpus" -type f | wc -l)/$(($(du -sb "$corpus" | cut -f1) / 1024))Kb"
  else
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    corp=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -n 1 | cut -d' ' -f2)
  fi
  # shellcheck disable=SC2016 # the backquotes are Markdown
  printf '| `%s` | %s | %s s | %s | %s |\n' "$name" "${execs:-?}" $((end - start)) "${corp:-?}" \
    "$result"
  [ "$result" = "no finding" ]
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$PARALLEL" -I{} bash -c 'run_one "$@"' _ {}
