#!/usr/bin/env bash
# check_layers_test.sh: scripts/check-layers.sh passes this repository's src/,
# and on a small tree of one clean header per layer it fails each include
# that breaks the layers or reaches the operating system outside the
# platform's host files, however it is written, and lets by what is allowed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/check-layers.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/check-layers-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

if output=$("$check" 2>&1); then
  passed=$((passed + 1))
else
  fail "the repository's own src/ does not pass: $output"
fi

# expect pass|fail FILE LINE WHAT: a fresh tree with LINE as FILE's only line.
expect() {
  local want=$1 file=$2 line=$3 what=$4 output status=0
  rm -rf "$tmp/src"
  for layer in base platform textutil settings log filelist run; do
    mkdir -p "$tmp/src/$layer"
    printf '#include <string>\n' >"$tmp/src/$layer/ok.h"
  done
  mkdir -p "$(dirname "$tmp/src/$file")"
  printf '%s\n' "// $what" "#include <cstdint>" "$line" >"$tmp/src/$file"
  output=$("$check" "$tmp/src" 2>&1) || status=$?
  if [ "$want" = fail ] && { [ $status -eq 0 ] || [[ $output != *"src/$file"* && $output != *"src/${file%%/*}/ is no layer"* ]]; }; then
    fail "$what: '$line' in $file passed (status $status): $output"
  elif [ "$want" = pass ] && [ $status -ne 0 ]; then
    fail "$what: '$line' in $file failed: $output"
  else
    passed=$((passed + 1))
  fi
}

# Operating-system headers outside the platform's host files.
expect fail base/names.cpp '#include <pwd.h>' "the user database in base"
expect fail run/screen.cpp '#include <ncurses.h>' "curses in run"
expect fail platform/terminal.cpp '#include <curses.h>' "curses in a platform file that is no host file"
expect fail filelist/list.cpp '#include <sys/stat.h>' "a sys/ header in filelist"
expect fail settings/clock.h '#include <windows.h>' "windows.h in settings"
expect fail platform/host_posix.h '#include <unistd.h>' "a host header that is no .cpp"
expect fail run/console_windows.cpp '#include <windows.h>' "a *_windows.cpp outside platform"
expect fail log/scan.cpp '#include "pwd.h"' "an OS header in quotes, found on the system path"
expect fail base/status.cpp '#include <gtest/gtest.h>' "a test library in the program"
expect fail base/status.cpp '#include_next <pwd.h>' "include_next"
# Layers above, however the include is written.
expect fail settings/x.h '#include  "run/x.h"' "two blanks"
expect fail settings/x.h $'#include\t"run/x.h"' "a tab"
expect fail log/x.h '#include"filelist/x.h"' "no blank"
expect fail log/x.h '  #  include "filelist/x.h"' "blanks around the hash"
expect fail base/x.h '#include <platform/x.h>' "a layer in angle brackets"
expect fail textutil/x.h '#include "../settings/x.h"' "a layer through .."
expect fail filelist/x.h '#include "log/x.h"  // a comment after it' "log from filelist, with a comment"
expect fail run/x.h '#include "../../tests/support/x.h"' "outside src/"
expect fail base/x.h '#include HEADER' "a macro"
expect fail extra/x.h '#include <string>' "a folder that is no layer"
# What is allowed.
expect pass base/x.h '#include <stdio.h>' "a C library header"
expect pass base/x.h '#include <string_view>' "a C++ library header"
expect pass base/x.h '#include <csignal>' "a C header in its C++ form"
expect pass base/x.cpp '#include "ok.h"' "a header beside the file"
expect pass run/x.cpp '#  include   "base/ok.h"' "a layer beneath, oddly spaced"
expect pass filelist/x.cpp '#include <settings/ok.h>' "a layer beneath in angle brackets"
expect pass platform/x_posix.cpp '#include <pwd.h>' "the user database in a POSIX host file"
expect pass platform/terminal_posix.cpp '#include <curses.h>' "curses in the POSIX terminal"
expect pass platform/x_windows.cpp '#include <windows.h>' "windows.h in a Windows host file"
expect pass platform/reader.h '#include <emmintrin.h>' "the compiler's SSE2 header"
expect pass run/main.cpp '#include "zandrel_version.h"' "the build's generated header"
expect pass base/x_test.cpp '#include <pwd.h>' "a test reaching anything"
expect pass log/x_fuzz.cpp '#include "run/x.h"' "a fuzz target reaching anything"

echo "check-layers: $passed passed, $failed failed"
[ $failed -eq 0 ]
