#!/usr/bin/env bash
# check-format.sh [--fix]: checks that every C++ file in the repository keeps
# the tree's one clang-format style (.clang-format); --fix rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
