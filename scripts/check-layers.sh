#!/usr/bin/env bash
# check-layers.sh: the program's folders include only folders beneath them,
# so the layers keep pointing down (tests and fuzz targets may reach anything):
#   base      fixed-size text, status, the run state's types
#   platform  the host behind interfaces (file system, clock, process,
#             terminal), the text screen and window models; over base
#   textutil  text and path operations; over base
#   settings  settings file, last-run stamp, dates; over the three above
#   log       log scan, download entries, exclusions; over settings
#   filelist  area search, list rewrite, counter field; over settings
#   run       entry, run sequence, progress screen; over everything
# Only the platform folder's *_posix.cpp and *_windows.cpp files include
# the operating system's own headers.
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A allowed=(
  [base]="base"
  [platform]="base platform"
  [textutil]="base textutil"
  [settings]="base platform textutil settings"
  [log]="base platform textutil settings log"
  [filelist]="base platform textutil settings filelist"
  [run]="base platform textutil settings log filelist run"
)
os_headers='^#include <(unistd|fcntl|dirent|poll|signal|termios|curses|windows|io|direct)\.h>|^#include <sys/'
failed=0
for dir in "${!allowed[@]}"; do
  for file in "$dir"/*.h "$dir"/*.cpp; do
    [ -e "$file" ] || continue
    case $file in *_test.cpp | *_fuzz.cpp) continue ;; esac
    while read -r included; do
      folder=${included%%/*}
      if [[ " ${allowed[$dir]} " != *" $folder "* ]]; then
        echo "$file includes $included: $dir may include only ${allowed[$dir]}"
        failed=1
      fi
    done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
    case $file in platform/*_posix.cpp | platform/*_windows.cpp) continue ;; esac
    if grep -En "$os_headers" "$file"; then
      echo "$file includes an operating system header: only the platform's host files may"
      failed=1
    fi
  done
done
exit $failed
