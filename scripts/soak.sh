#!/usr/bin/env bash
# soak.sh [KILLS] [SEED]: stops runs with SIGKILL (now and then SIGTERM or
# SIGINT) before random file operations until KILLS (1000 unless given) have
# landed in mid-run, one to four on each fresh board whose log raises counters
# all over several areas. After each, every list must be whole; after the complete run
# that follows, every counter must be what one uninterrupted run gives. Boards
# are made under TMPDIR (in memory when unset). Prints the seed; give it again
# to repeat a failing soak.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/configure.sh build -DZANDREL_TESTS=ON
cmake --build build -j 2 --target zandrel_test
seed_args=()
[ $# -ge 2 ] && seed_args=(ZANDREL_KILL_SEED="$2")
env ZANDREL_KILL_ROUNDS="${1:-1000}" "${seed_args[@]}" build/zandrel_test --gtest_filter='KillTest.*'
