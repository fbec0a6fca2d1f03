#!/usr/bin/env bash
# install-deps.sh [NEED...]: installs from Debian's packages what is missing for
# each NEED, so a machine carries only what it is used for:
#   program  a C++ compiler, CMake, Ninja and the curses headers (always)
#   test     GoogleTest, tmux for the screen tests, clang-format for the style
#   fuzz     clang and its libFuzzer runtime
#   package  dpkg-dev and file for the .deb, mandoc and lintian to check it
#   windows  the mingw-w64 cross compiler (its POSIX-threads variant, which has
#            std::thread), GoogleTest's sources to build for it, and wine to
#            run what it builds
# Quiet and quick when everything is there already.
set -euo pipefail
packages=(cmake ninja-build g++ libncurses-dev)
for need in "$@"; do
  case $need in
    program) ;;
    test) packages+=(libgtest-dev tmux clang-format) ;;
    # clang only recommends the libFuzzer runtime, so it is named itself.
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    package) packages+=(dpkg-dev file mandoc lintian) ;;
    # wine64 alone runs 64-bit programs; wine adds the `wine` command.
    windows) packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 binutils-mingw-w64-x86-64) ;;
    *)
      echo "install-deps.sh: unknown need '$need' (program, test, fuzz, package or windows)" >&2
      exit 2
      ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
