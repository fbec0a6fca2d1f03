#!/usr/bin/env bash
# Builds everything and runs every test twice: in a plain build, and in a build
# under AddressSanitizer and UndefinedBehaviorSanitizer, since fixed-size texts
# with hand-kept lengths are where overruns hide. Then builds and checks the
# Debian package, cross-builds the Windows program and runs its tests under
# wine, and ends with a short round of fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test fuzz package
jobs=$(nproc 2>/dev/null || echo 2)
scripts/check-format.sh
scripts/check-layers.sh

# Optimised as a sysop's build is, without its debug information: that
# takes a third of this build's time, and the sanitizer build below keeps it
# for the traces that need it.
scripts/configure.sh build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DZANDREL_TESTS=ON \
  -DZANDREL_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

scripts/configure.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZANDREL_TESTS=ON -DZANDREL_SANITIZE=ON -DZANDREL_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# What a sysop installs: the package's files, dependencies and lint, and the
# packaged program run on the sample board.
scripts/check-package.sh

# The Windows program: cross-built with mingw-w64, its tests run under wine.
scripts/build-windows.sh

# Every fuzz target replays its kept corpus (seeds and inputs that once failed)
# and tries a fixed number of inputs more, from a fixed seed, so the check
# passes or fails alike on every run and every machine; scripts/fuzz.sh with
# a time is the real search, and what it finds goes into the kept corpus.
ZANDREL_FUZZ_RUNS=20000 scripts/fuzz.sh
