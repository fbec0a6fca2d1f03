# What `cmake --install` puts where: the program in bin/, its manual page in
# share/man/man1/, and the README and a sample settings file for the sysop in
# share/doc/zandrel/. The test and fuzz programs are never installed.
include(GNUInstallDirs)

install(TARGETS zandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The page names the installed sample by its full path, so it is configured
# with the prefix given here (DESTDIR at install time does not change it).
set(ZANDREL_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/doc/zandrel.1)
configure_file(doc/zandrel.1.in ${ZANDREL_MAN_PAGE} @ONLY)
set(ZANDREL_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)

install(FILES ${ZANDREL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZANDREL_README} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/board/ZANDREL.CFG DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
