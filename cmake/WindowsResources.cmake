# The Windows executables' own resources (Resources/windows/): version information
# naming the game and carrying PROJECT_VERSION, a manifest (asInvoker, UTF-8 process
# code page, per-monitor DPI awareness, Windows 10 and 11) and, with ICON, the
# launcher's icon made from the default skin (LAUNCHER_ICON, Resources/CMakeLists.txt)
# and the room for packsmith's rewrites of the icon and the version information.

set(LAUNCHER_GAME_NAME "${PROJECT_NAME}" CACHE STRING
    "The game's name in the Windows executables' version information")

# launcher_windows_resources(TARGET DESCRIPTION [ICON])
function(launcher_windows_resources target description)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "ICON" "" "")
  set(LAUNCHER_RC_NAME ${target})
  set(LAUNCHER_RC_DESCRIPTION "${description}")
  set(LAUNCHER_RC_ASSEMBLY "${LAUNCHER_GAME_NAME}.${target}")
  string(REGEX REPLACE "[^A-Za-z0-9.]" "" LAUNCHER_RC_ASSEMBLY "${LAUNCHER_RC_ASSEMBLY}")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(number "${PROJECT_VERSION_${part}}")
    if(number STREQUAL "")
      set(number 0)
    endif()
    list(APPEND version_parts ${number})
  endforeach()
  list(JOIN version_parts "," LAUNCHER_RC_VERSION_COMMAS)
  list(JOIN version_parts "." LAUNCHER_RC_VERSION_DOTS)

  set(folder ${CMAKE_CURRENT_BINARY_DIR}/windows-resources/${target})
  set(LAUNCHER_RC_MANIFEST ${folder}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/Resources/windows/Executable.manifest.in ${LAUNCHER_RC_MANIFEST} @ONLY)
  set(depends ${LAUNCHER_RC_MANIFEST})
  set(LAUNCHER_RC_ICON "")
  if(ARG_ICON)
    # With the icon, the room that packsmith rewrites it and the version
    # information into, in place (Tools/common/PeResources.h).
    set(LAUNCHER_RC_ICON "1 ICON \"${LAUNCHER_ICON}\"\nRESOURCEROOM RCDATA \"${LAUNCHER_RESOURCE_ROOM}\"")
    list(APPEND depends ${LAUNCHER_ICON} ${LAUNCHER_RESOURCE_ROOM})
    add_dependencies(${target} launcher_icon)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/Resources/windows/Executable.rc.in ${folder}/${target}.rc @ONLY)
  set_source_files_properties(${folder}/${target}.rc TARGET_DIRECTORY ${target}
                              PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()
