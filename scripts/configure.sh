#!/usr/bin/env bash
# configure.sh DIR [cmake options...]: configures a build folder, with Ninja for
# a new one and whatever generator an existing one was made with.
set -euo pipefail
dir=$1
shift
generator=()
[ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$(dirname "$0")/.." -B "$dir" "${generator[@]}" "$@" >/dev/null
