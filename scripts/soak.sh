#!/usr/bin/env bash
# soak.sh [KILLS] [SEED]: kills runs with SIGKILL at random moments until KILLS
# kills (1000 unless given) have landed in mid-run, each on a fresh board whose
# log raises counters all over several areas, and checks after each kill that
# every list is whole and a complete run then succeeds. Boards are made under
# TMPDIR. Prints the seed; give it again to repeat a failing soak.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/configure.sh build -DZANDREL_TESTS=ON
cmake --build build -j 2 --target zandrel_test
seed_args=()
[ $# -ge 2 ] && seed_args=(ZANDREL_KILL_SEED="$2")
env ZANDREL_KILL_ROUNDS="${1:-1000}" "${seed_args[@]}" build/zandrel_test --gtest_filter='KillTest.*'
