#!/usr/bin/env bash
# package.sh: builds the Debian package, build-package/zandrel_<version>_<arch>.deb,
# and prints its path. The program is built with Debian's own compiler and
# linker flags (optimised, hardened, no build paths in the binary), installed
# under /usr with the manual page and documents compressed, and packed by
# CPack with its dependencies found by dpkg-shlibdeps. Only the path goes to
# standard output; what the build says goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package >&2
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads no CPPFLAGS: the preprocessor's flags go with the compiler's.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
scripts/configure.sh build-package -DZANDREL_PACKAGE=ON -DZANDREL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build build-package -j 2 >&2
rm -f build-package/zandrel_*.deb
(cd build-package && cpack -G DEB >cpack.log 2>&1) || {
  cat build-package/cpack.log >&2
  exit 1
}
ls build-package/zandrel_*.deb
