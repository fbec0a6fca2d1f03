#!/usr/bin/env bash
# build-windows.sh [--no-tests]: cross-compiles Zandrel for 64-bit Windows with
# mingw-w64 and leaves build-windows/zandrel.exe, one self-contained program
# (checked to need no DLL beyond Windows' own). Then builds the tests for
# Windows, GoogleTest included, and runs them under wine, headless, in a wine
# prefix of their own inside build-windows/. --no-tests builds the program alone.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON
[ "${1:-}" = --no-tests ] && tests=OFF
scripts/install-deps.sh windows
jobs=$(nproc 2>/dev/null || echo 2)
out=$PWD/build-windows
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake

# Debian ships GoogleTest for the build machine only; its sources (package
# googletest, the top folder of those it installs) are built for mingw once
# and kept.
gtest=$out/googletest
if [ $tests = ON ] && [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  gtest_sources=$(dpkg -L googletest | sed -n 's|/CMakeLists\.txt$||p' | awk '{ print length, $0 }' | sort -n |
    head -n 1 | cut -d' ' -f2-)
  if [ -z "$gtest_sources" ]; then
    echo "build-windows.sh: the googletest package installed no sources to build" >&2
    exit 1
  fi
  cmake -S "$gtest_sources" -B "$gtest/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest/install" >/dev/null
  cmake --build "$gtest/build" -j "$jobs" >/dev/null
  cmake --install "$gtest/build" >/dev/null
fi

# -O2 without debug information: the program a sysop copies stays small,
# and the build quick (GCC 12's -O3 also warns falsely in std::string).
scripts/configure.sh "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DZANDREL_WERROR=ON -DZANDREL_TESTS=$tests \
  -DGTest_DIR="$gtest/install/lib/cmake/GTest"
cmake --build "$out" -j "$jobs"

# A sysop copies one file: whatever it imports must come with every Windows.
imports=$(x86_64-w64-mingw32-objdump -p "$out/zandrel.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
  case $dll in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) ;;
    *)
      echo "build-windows.sh: zandrel.exe needs $dll, which Windows does not ship" >&2
      exit 1
      ;;
  esac
done
echo "build-windows/zandrel.exe imports only: $(echo $imports)"
[ $tests = ON ] || exit 0

# wine keeps its Windows (drive C:, the registry) in the prefix, made on the
# first run; Mono and Gecko are never needed by a console program.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
# What wine runs slowly (each file operation is a round trip to its server)
# is run less: the random kills, a few instead of eight.
export ZANDREL_KILL_ROUNDS=3
# Made once before the shards start, rather than by both at once.
wineboot --init >/dev/null 2>&1 || true
status=0
ctest --test-dir "$out" --output-on-failure -j "$jobs" || status=$?

# Ctrl-C as the console delivers it. No test program can send it under wine
# (GenerateConsoleCtrlEvent is not there), but wine turns SIGINT into the
# console's CTRL_C_EVENT: the run must stop at its next line with "^C",
# status 255, the raise it made kept and the stamp as it was.
break_check() {
  local dir stamp pid watchdog echoed rest result=0
  dir=$(mktemp -d "${TMPDIR:-/tmp}/zandrel-break-XXXXXX")
  printf 'LOGFILE\r\nFLSEARCH AREAS.LST\r\nCOUNTER [00]\r\nSENDID Sent\r\n' >"$dir/ZANDREL.CFG"
  printf 'FILES\r\n' >"$dir/AREAS.LST"
  mkdir "$dir/FILES"
  printf 'FOO.ZIP      A nice file\r\n' >"$dir/FILES/FILES.BBS"
  stamp=$(printf '\xf9\x84\xf7\xcb\x00\x00' | od -An -tx1)
  printf '\xf9\x84\xf7\xcb\x00\x00' >"$dir/zdlast.run"
  mkfifo "$dir/log"
  coproc RUN { cd "$dir" && ZANDREL_HOME="Z:${dir//\//\\}" exec wine "$out/zandrel.exe" <"$dir/log" 2>"$dir/err"; }
  pid=$RUN_PID
  exec 4<&"${RUN[0]}"
  exec 3>"$dir/log"
  printf '12/16/26 10:00 Sent FOO.ZIP\r\n' >&3
  # The raised line is echoed once the run has written it to the list, before
  # it waits on the pipe, which stays open: by then it acts on a break.
  IFS= read -r -t 120 echoed <&4 || echoed="(nothing in 120 s)"
  kill -INT "$pid" 2>/dev/null || true
  # A run that never stops fails the check rather than holding the build.
  (
    trap 'kill "$timer" 2>/dev/null; exit 0' TERM
    sleep 120 &
    timer=$!
    wait "$timer" && kill -KILL "$pid" 2>/dev/null
  ) &
  watchdog=$!
  wait "$pid" || result=$?
  kill "$watchdog" 2>/dev/null || true
  # The rest of its output is in the pipe by now; a wine process that took
  # the pipe with it may keep it from ending.
  IFS= read -r -d '' -t 5 rest <&4 || true
  exec 3>&- 4<&-
  if [ "$result" != 255 ] || [ "$echoed" != $' FOO.ZIP      [01] A nice file\r' ] || [ "$rest" != $'^C\r\n' ] ||
    [ "$(od -An -tx1 "$dir/zdlast.run")" != "$stamp" ] ||
    [ "$(cat "$dir/FILES/FILES.BBS")" != $'FOO.ZIP      [01] A nice file\r' ]; then
    echo "build-windows.sh: Ctrl-C under wine: status $result, echoed '$echoed', then:" >&2
    od -c <<<"$rest" >&2
    cat "$dir/err" >&2
    rm -rf "$dir"
    return 1
  fi
  rm -rf "$dir"
  echo "Ctrl-C under wine: ^C, status 255, the raise kept, the stamp as it was"
}
break_check || status=1

# wine's server outlives the programs by a few seconds; nothing is left running.
wineserver -k 2>/dev/null || true
exit $status
