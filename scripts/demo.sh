#!/usr/bin/env bash
# Builds Zandrel and runs it on a fresh copy of the sample board in examples/,
# so the shipped copy never changes. Drive C: is mapped to the copy's parent,
# the way a board kept under a DOS emulator would see it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh program
scripts/configure.sh build
cmake --build build --target zandrel
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandrel-demo-XXXXXX")
cp -r examples/board "$scratch/BBS"
echo "Sample board copied to $scratch/BBS"
cd "$scratch/BBS"
status=0
ZANDREL_HOME="$scratch/BBS" ZANDREL_DRIVE_C="$scratch" "$OLDPWD/build/zandrel" || status=$?
echo
echo "Exit status $status. The raised lists are in $scratch/BBS/FILES."
exit "$status"
