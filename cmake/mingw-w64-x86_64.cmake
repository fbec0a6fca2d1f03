# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads
# variant, whose C++ library has std::thread). Used by scripts/build-windows.sh:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZANDREL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZANDREL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZANDREL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZANDREL_MINGW}-windres)

# Libraries and packages come from the cross tree (and from the prefixes the
# build names, such as its own GoogleTest), never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZANDREL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: the C++ runtime, libgcc and winpthreads linked in,
# so a sysop copies a single file and needs no DLL beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run under wine, for CTest and GoogleTest's discovery.
find_program(ZANDREL_WINE NAMES wine wine64)
if(ZANDREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZANDREL_WINE})
endif()
