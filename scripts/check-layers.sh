#!/usr/bin/env bash
# check-layers.sh [SRC]: the program's folders include only folders beneath them,
# so the layers keep pointing down (tests and fuzz targets may reach anything):
#   base      fixed-size text, status, the run state's types
#   platform  the host behind interfaces (file system, clock, process,
#             terminal), the text screen and window models; over base
#   textutil  text and path operations; over base
#   settings  settings file, last-run stamp, dates; over the three above
#   log       log scan, download entries, exclusions; over settings
#   filelist  area search, list rewrite, counter field; over settings
#   run       entry, run sequence, progress screen; over everything
# Only the platform folder's *_posix.cpp and *_windows.cpp files include a
# system header beyond the C and C++ standard libraries: everything the
# operating system offers (unistd.h, pwd.h, curses, windows.h, sys/...) is
# reached through them.
#
# Every #include is read, however it is spaced, in both forms, and found as
# the compiler would: "name" beside the including file first, then, as <name>
# is, in src/ (the library's include path) and in the build's generated
# headers; what is in neither is a system header. SRC (src/ of this
# repository unless given) lets the check's own test feed it a tree.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
src=$(cd "${1:-$here/src}" && pwd)
cd "$src"

declare -A allowed=(
  [base]="base"
  [platform]="base platform"
  [textutil]="base textutil"
  [settings]="base platform textutil settings"
  [log]="base platform textutil settings log"
  [filelist]="base platform textutil settings filelist"
  [run]="base platform textutil settings log filelist run"
)

# The C library's headers (C17, and C23's new ones) and the C++ library's
# (C++23, the removed <c...> forms included). Nothing else is standard.
standard=" assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h
  locale.h math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbit.h stdbool.h
  stdckdint.h stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h string.h tgmath.h threads.h
  time.h uchar.h wchar.h wctype.h
  algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv cfloat
  charconv chrono cinttypes ciso646 climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdalign cstdarg cstdbool cstddef cstdint
  cstdio cstdlib cstring ctgmath ctime cuchar cwchar cwctype deque exception execution
  expected filesystem flat_map flat_set format forward_list fstream functional future
  generator initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
  locale map mdspan memory memory_resource mutex new numbers numeric optional ostream print
  queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
  source_location span spanstream sstream stack stacktrace stdexcept stdfloat stop_token
  streambuf string string_view strstream syncstream system_error thread tuple type_traits
  typeindex typeinfo unordered_map unordered_set utility valarray variant vector version "
standard=" $(tr -s ' \n' '  ' <<<"$standard") "
# The compiler's own headers for the processor's vector instructions: no
# operating system's, and the same on every host (the text reader's SSE2).
intrinsics=" xmmintrin.h emmintrin.h pmmintrin.h tmmintrin.h smmintrin.h nmmintrin.h immintrin.h arm_neon.h "
# Headers the build writes (cmake/NAME.in), found on the library's include path.
generated=" "
for template in "$here"/cmake/*.h.in; do
  [ -e "$template" ] && generated+="$(basename "$template" .in) "
done

failed=0
complain() {
  echo "$1"
  failed=1
}

# The folder of src/ that a path relative to src/ lies in; empty when the
# path leaves src/.
folder_of() {
  local path
  path=$(realpath -m --relative-to="$src" "$src/$1")
  case $path in
    .. | ../*) echo "" ;;
    */*) echo "${path%%/*}" ;;
    *) echo "." ;;
  esac
}

for entry in *; do
  if [ -d "$entry" ] && [ -z "${allowed[$entry]+set}" ]; then
    complain "src/$entry/ is no layer: give it its place in scripts/check-layers.sh and the README"
  elif [ -f "$entry" ]; then
    complain "src/$entry lies in no layer: put it in the folder of its layer"
  fi
done

while IFS= read -r -d '' file; do
  dir=${file%%/*}
  [ -n "${allowed[$dir]+set}" ] || continue
  case $file in *_test.cpp | *_fuzz.cpp) continue ;; esac
  host_file=0
  case $file in platform/*_posix.cpp | platform/*_windows.cpp) host_file=1 ;; esac
  # Line number, then what follows the directive: "name", <name> or other text.
  while IFS=$'\t' read -r line target; do
    where="src/$file:$line"
    case $target in
      \"*\"*) form=quoted name=${target#\"} name=${name%%\"*} ;;
      \<*\>*) form=angle name=${target#<} name=${name%%>*} ;;
      *)
        complain "$where: cannot tell what '#include $target' includes: name the header itself"
        continue
        ;;
    esac
    layer=""
    if [ $form = quoted ] && [ -f "$(dirname "$file")/$name" ]; then
      layer=$(folder_of "$(dirname "$file")/$name")
      [ -n "$layer" ] || { complain "$where: includes \"$name\", outside src/"; continue; }
    elif [ $form = quoted ] && [[ $name == ./* || $name == ../* ]]; then
      layer=$(folder_of "$(dirname "$file")/$name")
      [ -n "$layer" ] || { complain "$where: includes \"$name\", outside src/"; continue; }
    elif [[ $name == */* ]] && { [ -f "$name" ] || [ -n "${allowed[${name%%/*}]+set}" ]; }; then
      layer=$(folder_of "$name")
      [ -n "$layer" ] || { complain "$where: includes $target, outside src/"; continue; }
    elif [[ $generated == *" $name "* ]]; then
      continue
    fi
    if [ -n "$layer" ]; then
      if [ "$layer" = . ] || [ -z "${allowed[$layer]+set}" ]; then
        complain "$where: includes $target, which lies in no layer"
      elif [[ " ${allowed[$dir]} " != *" $layer "* ]]; then
        complain "$where: includes $target: $dir may include only ${allowed[$dir]}"
      fi
      continue
    fi
    # A system header.
    [[ $standard == *" $name "* || $intrinsics == *" $name "* ]] && continue
    [ $host_file = 1 ] && continue
    complain "$where: includes $target, a system header beyond the C and C++ libraries: only platform/*_posix.cpp and platform/*_windows.cpp may"
  done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include(_next)?([[:space:]"<].*)?$/\2/; T; s/^[[:space:]]+//; =; p' "$file" |
    paste - -)
done < <(find . -mindepth 2 -type f -print0 | sed -z 's|^\./||' | sort -z)
exit $failed
