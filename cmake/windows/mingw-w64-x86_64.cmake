# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix).
#
#   cmake -S . -B build-win --toolchain cmake/windows/mingw-w64-x86_64.cmake \
#         -DTIDEWELL_WINDOWS_PREFIXES="<prefix>;<prefix>..."
#
# TIDEWELL_WINDOWS_PREFIXES lists the folders that hold libraries built for the target
# (scripts/windows/build-deps prints them); they are searched beside MinGW's own root, and nothing
# of the build machine's /usr is. The programs run under Wine, which ctest and the build use as
# the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tidewell_triple x86_64-w64-mingw32)

# The "posix" thread model: std::thread, std::mutex and std::condition_variable need it (the
# "win32" variant of this GCC has none of them).
set(CMAKE_C_COMPILER ${tidewell_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tidewell_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tidewell_triple}-windres)

# try_compile projects see the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TIDEWELL_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${tidewell_triple} ${TIDEWELL_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files only, never the build machine's.
set(tidewell_pc_dirs ${TIDEWELL_WINDOWS_PREFIXES})
list(TRANSFORM tidewell_pc_dirs APPEND /lib/pkgconfig)
string(REPLACE ";" ":" tidewell_pc_dirs "${tidewell_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${tidewell_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

# The C and C++ run times and winpthreads are linked in: the programs need no MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package installs the loader here and puts no command on the PATH.
find_program(TIDEWELL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TIDEWELL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TIDEWELL_WINE}")
endif()
