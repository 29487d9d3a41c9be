# The Windows build's dependencies and settings, included by the top-level
# CMakeLists.txt when cross-compiling for Windows (cmake/mingw-w64-x86_64.cmake).
#
# It provides the same targets as the Linux build finds on the system, from the
# static libraries of scripts/windows-libs.sh: Threads::Threads, BZip2::BZip2,
# pugixml::pugixml, PkgConfig::CURL (Schannel, CURL_STATICLIB) and PkgConfig::SPNG;
# and launcher_sodium (libsodium, SODIUM_STATIC) for Ed25519 in place of OpenSSL.
# The build-time tools (rescomp, skinpaint) cannot run from a Windows build: they
# are imported from a native build of this project named by LAUNCHER_HOST_BUILD.

set(LAUNCHER_HOST_BUILD "" CACHE PATH
    "A native (Linux) build folder of this project whose rescomp and skinpaint run at build time")

if(NOT LAUNCHER_WINDOWS_LIBS OR NOT EXISTS "${LAUNCHER_WINDOWS_LIBS}/tarnholt-windows-libs.key")
  message(FATAL_ERROR "The Windows build needs the libraries of scripts/windows-libs.sh: "
                      "pass -DLAUNCHER_WINDOWS_LIBS=PREFIX (now '${LAUNCHER_WINDOWS_LIBS}'), "
                      "or run scripts/windows-build.sh, which does everything")
endif()
if(LAUNCHER_SANITIZE OR LAUNCHER_SANITIZE_THREAD OR LAUNCHER_FUZZ)
  message(FATAL_ERROR "LAUNCHER_SANITIZE, LAUNCHER_SANITIZE_THREAD and LAUNCHER_FUZZ are for the Linux build only")
endif()

# Every executable is one file that imports only Windows' own DLLs: the C and C++
# runtimes and winpthreads are linked in.
add_link_options(-static -static-libgcc -static-libstdc++)
# Wide-character Windows API by default; no min/max macros from windows.h.
add_compile_definitions(UNICODE _UNICODE NOMINMAX)

enable_language(RC)

# Executables land together, so that a Wine run or a copy to Windows takes one folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

find_package(Threads REQUIRED)
find_package(BZip2 REQUIRED)
find_package(pugixml CONFIG REQUIRED)

# An imported target for one archive of the prefix.
function(launcher_static_library target archive)
  string(MAKE_C_IDENTIFIER "LAUNCHER_ARCHIVE_${archive}" variable)
  find_library(${variable} NAMES ${archive} REQUIRED NO_DEFAULT_PATH PATHS "${LAUNCHER_WINDOWS_LIBS}/lib")
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${${variable}}"
    INTERFACE_INCLUDE_DIRECTORIES "${LAUNCHER_WINDOWS_LIBS}/include")
endfunction()

launcher_static_library(launcher_zlib libz.a)
launcher_static_library(PkgConfig::SPNG libspng.a)
set_target_properties(PkgConfig::SPNG PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC
  INTERFACE_LINK_LIBRARIES launcher_zlib)
launcher_static_library(PkgConfig::CURL libcurl.a)
set_target_properties(PkgConfig::CURL PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "launcher_zlib;ws2_32;crypt32;secur32;bcrypt;advapi32")

# libsodium's random source is advapi32's RtlGenRandom.
launcher_static_library(launcher_sodium libsodium.a)
set_target_properties(launcher_sodium PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  INTERFACE_LINK_LIBRARIES advapi32)

# Build-time tools from the native build.
if(NOT LAUNCHER_HOST_BUILD)
  message(FATAL_ERROR "The Windows build runs rescomp and skinpaint from a native build: pass "
                      "-DLAUNCHER_HOST_BUILD=FOLDER (a Linux build folder of this project with both built)")
endif()
foreach(tool_and_path IN ITEMS rescomp=Tools/rescomp skinpaint=Resources/skinpaint)
  string(REPLACE "=" ";" tool_and_path "${tool_and_path}")
  list(GET tool_and_path 0 tool)
  list(GET tool_and_path 1 path)
  if(NOT EXISTS "${LAUNCHER_HOST_BUILD}/${path}")
    message(FATAL_ERROR "${LAUNCHER_HOST_BUILD}/${path} is missing: build the target ${tool} in the native "
                        "build first (cmake --build ${LAUNCHER_HOST_BUILD} --target rescomp skinpaint)")
  endif()
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION "${LAUNCHER_HOST_BUILD}/${path}")
endforeach()

# Programs built for Windows run under Wine in tests (add_test, gtest discovery).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/windows-run.sh)
