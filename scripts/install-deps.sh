#!/usr/bin/env bash
# install-deps.sh [NEED...]: installs from Debian's packages what is missing for
# each NEED, so a machine carries only what it is used for:
#   program  a C++ compiler, CMake, Ninja and the curses headers (always)
#   test     GoogleTest, tmux for the screen tests, clang-format for the style,
#            logrotate to rotate a board's log between two runs
#   fuzz     clang and the libFuzzer runtime of its release
#   package  dpkg-dev and file for the .deb, mandoc and lintian to check it
#   windows  the mingw-w64 cross compiler (its POSIX-threads variant, which has
#            std::thread), GoogleTest's sources to build for it, and wine to
#            run what it builds
# Quiet and quick when everything is there already.
set -euo pipefail
packages=(cmake ninja-build g++ libncurses-dev)
fuzz=0
for need in "$@"; do
  case $need in
    program) ;;
    test) packages+=(libgtest-dev tmux clang-format logrotate) ;;
    # clang only recommends its libFuzzer runtime, whose package is named by
    # clang's release: it is looked for once clang is there (below).
    fuzz)
      packages+=(clang)
      fuzz=1
      ;;
    package) packages+=(dpkg-dev file mandoc lintian) ;;
    # wine64 alone runs 64-bit programs; wine adds the `wine` command.
    windows) packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 binutils-mingw-w64-x86-64) ;;
    *)
      echo "install-deps.sh: unknown need '$need' (program, test, fuzz, package or windows)" >&2
      exit 2
      ;;
  esac
done
updated=0
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  if [ $updated = 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
}
install_missing "${packages[@]}"

# The libFuzzer runtime that goes with the clang installed: Debian and Ubuntu
# ship it as libclang-rt-N-dev for clang N (older releases put it in
# libclang-common-N-dev, which clang itself pulls in). A fuzz target that
# links shows it is there.
fuzzer_links() {
  local dir status=0
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1 || status=1
  rm -rf "$dir"
  return $status
}
if [ $fuzz = 1 ] && ! fuzzer_links; then
  release=$(clang -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-$release-dev"
  if ! fuzzer_links; then
    echo "install-deps.sh: clang $release still links no libFuzzer target" >&2
    exit 1
  fi
fi
