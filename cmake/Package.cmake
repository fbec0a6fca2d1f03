# The Debian package, built by CPack's DEB generator (scripts/package.sh builds
# it): zandrel_<version>_<arch>.deb, its dependencies found by dpkg-shlibdeps
# from what the program links, its files installed under /usr as Debian lays
# them out (see Install.cmake).
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package installs under /usr: configure with -DCMAKE_INSTALL_PREFIX=/usr")
endif()

# The changelog is the package's history, the version is the project's; a
# release that bumps one and not the other would ship a changelog that lies.
file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^zandrel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog must open with an entry for version ${PROJECT_VERSION}, "
                      "not: ${changelog_head}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandrel)
set(CPACK_PACKAGE_VENDOR "The Zandrel developers")
set(CPACK_PACKAGE_CONTACT "Zandrel Developers <dev@zandrel.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The first line is the synopsis; the rest, in lines of under 80 columns, the
# extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "download counter for bulletin-board file lists
Zandrel reads a bulletin-board system's activity log, picks out the lines
that record a file sent to a caller, and raises that file's download counter
inside the board's plain-text file lists (files.bbs). It remembers when it
last ran, so each run counts only what the log gained since.

It reads the same settings, logs and lists as boards kept under DOS, so a
board running under a DOS emulator and a native board can both use it.")
include(CPack)
