#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]: builds the libFuzzer targets (src/*/*_fuzz.cpp)
# with clang (and the libFuzzer runtime of its release, which install-deps.sh
# finds) under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/, then runs each target (all of them unless named) for SECONDS
# (60 unless given) and prints the executions of each. With
# ZANDREL_FUZZ_RUNS=N each target instead tries N inputs from a fixed seed: a
# check that gives the same answer every time, for CI.
#
# Each run first replays the kept corpus in fuzz/corpus/<target> (seeds and the
# inputs that once failed), then goes on from there; inputs it finds new go to
# build-fuzz/corpus/<target>. An input that fails a check is written to
# build-fuzz/crashes/; once the fault is mended, copy it into
# fuzz/corpus/<target> so every later run, CI's included, replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
scripts/install-deps.sh fuzz
CC=clang CXX=clang++ scripts/configure.sh build-fuzz -DZANDREL_FUZZ=ON -DZANDREL_TESTS=OFF
cmake --build build-fuzz -j 2

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in src/*/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("$name")
  done
fi
# The targets that go through files keep them in TMPDIR; a tmpfs keeps their
# syncs from slowing the search.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

mkdir -p build-fuzz/crashes
failed=()
summary=()
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target" "fuzz/corpus/$target"
  log="build-fuzz/$target.log"
  if [ -n "${ZANDREL_FUZZ_RUNS:-}" ]; then
    budget=(-runs="$ZANDREL_FUZZ_RUNS" -seed=1)
    echo "== $target: $ZANDREL_FUZZ_RUNS inputs from seed 1"
  else
    budget=(-max_total_time="$seconds")
    echo "== $target: ${seconds}s"
  fi
  if "build-fuzz/$target" "${budget[@]}" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/crashes/$target-" \
      "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    :
  else
    failed+=("$target")
    tail -n 40 "$log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$(printf '%-22s %14s executions' "$target" "${runs:-?}")")
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (inputs in build-fuzz/crashes/, logs in build-fuzz/<target>.log)"
  exit 1
fi
