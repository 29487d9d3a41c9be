# Cross-compiles for Windows x86-64 with Debian's mingw-w64 (GCC, posix threads,
# so std::thread and std::mutex work).
#
# The static Windows libraries (curl, bzip2, zlib, pugixml, libspng, GoogleTest)
# come from scripts/windows-libs.sh; name their prefix with
#   -DLAUNCHER_WINDOWS_LIBS=/path/to/prefix   (or the environment variable of that name)
# Only that prefix and the mingw sysroot are searched for libraries, headers and
# packages; programs are always the build machine's own.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LAUNCHER_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${LAUNCHER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LAUNCHER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${LAUNCHER_MINGW_TRIPLET}-windres)
# The gcc- wrappers pass the LTO plugin, so archives of LTO objects stay usable.
set(CMAKE_AR      ${LAUNCHER_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "mingw archiver")
set(CMAKE_RANLIB  ${LAUNCHER_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "mingw ranlib")

if(NOT LAUNCHER_WINDOWS_LIBS AND DEFINED ENV{LAUNCHER_WINDOWS_LIBS})
  set(LAUNCHER_WINDOWS_LIBS "$ENV{LAUNCHER_WINDOWS_LIBS}")
endif()
# try_compile projects load this file again: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LAUNCHER_WINDOWS_LIBS)

set(CMAKE_FIND_ROOT_PATH /usr/${LAUNCHER_MINGW_TRIPLET})
if(LAUNCHER_WINDOWS_LIBS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${LAUNCHER_WINDOWS_LIBS}")
  list(APPEND CMAKE_PREFIX_PATH "${LAUNCHER_WINDOWS_LIBS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Prefer static archives: each .exe must import nothing but Windows' own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config, if anything asks it, sees only the prefix.
if(LAUNCHER_WINDOWS_LIBS)
  set(ENV{PKG_CONFIG_LIBDIR} "${LAUNCHER_WINDOWS_LIBS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
