# Checks a built Windows executable: it imports only DLLs that come with Windows
# (players download one file, nothing beside it), and, when RESOURCES is given,
# its resource section holds those resource types, and when SUBSYSTEM is given
# (GUI or CONSOLE), Windows starts it as that kind of program: a GUI program opens
# no console window when it is double-clicked.
#
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DEXECUTABLE=launcher.exe
#         [-DRESOURCES=ICON;VERSION;MANIFEST] [-DSUBSYSTEM=GUI] -P CheckWindowsExecutable.cmake

cmake_minimum_required(VERSION 3.25)

foreach(variable OBJDUMP EXECUTABLE)
  if(NOT ${variable})
    message(FATAL_ERROR "CheckWindowsExecutable: ${variable} is not set")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE}
                OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed (${status}): ${errors}")
endif()

# DLLs of Windows itself that the launcher, its tools and its libraries may use.
set(system_dlls
  advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll dwmapi.dll gdi32.dll
  imm32.dll kernel32.dll msimg32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll
  rpcrt4.dll secur32.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll
  version.dll winmm.dll ws2_32.dll)

string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${EXECUTABLE}: objdump shows no imported DLL at all; is it a Windows executable?")
endif()
set(foreign)
set(names)
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  list(APPEND names ${name})
  if(NOT lower IN_LIST system_dlls)
    list(APPEND foreign ${name})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${EXECUTABLE} imports DLLs that do not come with Windows: ${foreign} "
                      "(all imports: ${names}); link that library statically")
endif()
message(STATUS "${EXECUTABLE} imports only Windows' DLLs: ${names}")

# objdump prints the resource directory's type table; type entries are indented by
# three spaces: group icon 0x0e, version 0x10, manifest 0x18.
set(type_id_ICON 00000e)
set(type_id_VERSION 000010)
set(type_id_MANIFEST 000018)
foreach(type IN LISTS RESOURCES)
  if(NOT DEFINED type_id_${type})
    message(FATAL_ERROR "CheckWindowsExecutable: unknown resource type ${type}")
  endif()
  if(NOT dump MATCHES "\n[0-9a-f]+   Entry: ID: 0x${type_id_${type}},")
    message(FATAL_ERROR "${EXECUTABLE} has no ${type} resource")
  endif()
endforeach()

# objdump prints the optional header's subsystem as "Subsystem  00000002  (Windows GUI)"
# (3 is "Windows CUI", a console program).
if(SUBSYSTEM)
  set(subsystem_text_GUI "Windows GUI")
  set(subsystem_text_CONSOLE "Windows CUI")
  if(NOT DEFINED subsystem_text_${SUBSYSTEM})
    message(FATAL_ERROR "CheckWindowsExecutable: unknown subsystem ${SUBSYSTEM} (GUI or CONSOLE)")
  endif()
  if(NOT dump MATCHES "\nSubsystem[ \t]+[0-9a-f]+[ \t]+\\(([^)\n]*)\\)")
    message(FATAL_ERROR "${EXECUTABLE}: objdump shows no subsystem")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL subsystem_text_${SUBSYSTEM})
    message(FATAL_ERROR "${EXECUTABLE} is a ${CMAKE_MATCH_1} program, not ${subsystem_text_${SUBSYSTEM}}")
  endif()
  message(STATUS "${EXECUTABLE} is a ${CMAKE_MATCH_1} program")
endif()
