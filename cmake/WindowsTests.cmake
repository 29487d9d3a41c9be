# Checks of the Windows programs as built, run by CTest in the Windows build (the
# programs themselves under Wine, through scripts/windows-run.sh):
#   - each imports only Windows' own DLLs; launcher.exe carries its icon, version
#     information and manifest, packsmith.exe its version information and manifest;
#   - launcher.exe is a GUI program (a double-click opens no console window),
#     packsmith.exe a console program;
#   - launcher.exe --help prints the usage and exits 0;
#   - packsmith.exe show reads the settings and image pack of a built launcher.exe.

find_program(LAUNCHER_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)

foreach(program_and_types IN ITEMS "launcher=GUI=ICON;VERSION;MANIFEST" "packsmith=CONSOLE=VERSION;MANIFEST")
  string(REPLACE "=" ";" parts "${program_and_types}")
  list(POP_FRONT parts program subsystem)
  string(REPLACE ";" "\\;" types "${parts}")
  add_test(NAME windows.executable.${program}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${LAUNCHER_MINGW_OBJDUMP} -DEXECUTABLE=$<TARGET_FILE:${program}>
                   -DRESOURCES=${types} -DSUBSYSTEM=${subsystem} -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowsExecutable.cmake)
endforeach()

add_test(NAME windows.wine.launcher_help
         COMMAND ${CMAKE_COMMAND} "-DCOMMAND=${CMAKE_CROSSCOMPILING_EMULATOR};$<TARGET_FILE:launcher>;--help"
                 -DEXPECT_STATUS=0 "-DEXPECT_OUTPUT=usage: launcher .*--headless"
                 -P ${PROJECT_SOURCE_DIR}/cmake/ExpectRun.cmake)
add_test(NAME windows.wine.packsmith_show
         COMMAND ${CMAKE_COMMAND}
                 "-DCOMMAND=${CMAKE_CROSSCOMPILING_EMULATOR};$<TARGET_FILE:packsmith>;show;$<TARGET_FILE:launcher>"
                 -DEXPECT_STATUS=0 "-DEXPECT_OUTPUT=settings:.*127\\.0\\.0\\.1.*image pack: [1-9][0-9]* images"
                 -P ${PROJECT_SOURCE_DIR}/cmake/ExpectRun.cmake)
set_tests_properties(windows.executable.launcher windows.executable.packsmith
                     windows.wine.launcher_help windows.wine.packsmith_show
                     PROPERTIES LABELS windows)

# The stand-in game of the Windows window's GUI tests (Tests/gui/WindowsWindow_gui.cpp,
# run from the Linux build's gui_tests by scripts/windows-test.sh).
add_executable(marker_game ${PROJECT_SOURCE_DIR}/Tests/gui/MarkerGame_win.cpp)
