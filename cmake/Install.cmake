# What `cmake --install` puts where: the program in bin/, its manual page in
# share/man/man1/, and the README, a sample settings file and the sample
# board it names for the sysop in share/doc/zandrel/. The test and fuzz
# programs are never installed.
include(GNUInstallDirs)

install(TARGETS zandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program in the build folder keeps its debugging information, for the
# tests' backtraces and a debugger; the installed one is stripped, as dh_strip
# strips a packaged program: no symbols and no compiler notes, a twentieth of
# the size. The build type stays RelWithDebInfo: the same optimisation as
# Release, and a build folder whose program a debugger can read.
if(CMAKE_STRIP)
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zandrel>\"
    COMMAND_ERROR_IS_FATAL ANY)")
endif()

# The page names the installed sample by its full path, so it is configured
# with the prefix given here (DESTDIR at install time does not change it).
set(ZANDREL_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/doc/zandrel.1)
configure_file(doc/zandrel.1.in ${ZANDREL_MAN_PAGE} @ONLY)
set(ZANDREL_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)

if(ZANDREL_PACKAGE)
  # Debian keeps manual pages, changelogs and documents over 4 kB compressed,
  # and wants the copyright file and a changelog in every package's doc folder.
  # gzip -9n leaves out the name and time, so the same sources give the same bytes.
  find_program(ZANDREL_GZIP gzip REQUIRED)
  set(compressed_dir ${CMAKE_CURRENT_BINARY_DIR}/compressed)
  set(compressed)
  foreach(source ${ZANDREL_MAN_PAGE} ${ZANDREL_README} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(
      OUTPUT ${compressed_dir}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${compressed_dir}/${name}
      COMMAND ${ZANDREL_GZIP} -9nf ${compressed_dir}/${name}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND compressed ${compressed_dir}/${name}.gz)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${compressed})
  set(ZANDREL_MAN_PAGE ${compressed_dir}/zandrel.1.gz)
  set(ZANDREL_README ${compressed_dir}/README.md.gz)
  install(FILES ${compressed_dir}/changelog.gz packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

install(FILES ${ZANDREL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZANDREL_README} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The sample settings, with the sample board they name beside them: its
# files in BBS/, which the settings reach as C:\BBS once drive C: is mapped to
# the folder that holds both.
install(FILES examples/board/ZANDREL.CFG DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY examples/board/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/BBS PATTERN ZANDREL.CFG EXCLUDE)
