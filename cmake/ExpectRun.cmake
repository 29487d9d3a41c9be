# Runs a command and checks its exit status and its standard output, for tests
# that need both (CTest's PASS_REGULAR_EXPRESSION alone ignores the status).
#
#   cmake "-DCOMMAND=prog;arg;..." -DEXPECT_STATUS=0 "-DEXPECT_OUTPUT=regex" -P ExpectRun.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT COMMAND)
  message(FATAL_ERROR "ExpectRun: COMMAND is not set")
endif()
if(NOT DEFINED EXPECT_STATUS)
  set(EXPECT_STATUS 0)
endif()
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
message("${output}")
if(errors)
  message("standard error:\n${errors}")
endif()
if(NOT "${status}" STREQUAL "${EXPECT_STATUS}")
  message(FATAL_ERROR "'${COMMAND}' ended with status ${status}, expected ${EXPECT_STATUS}")
endif()
if(DEFINED EXPECT_OUTPUT AND NOT output MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "the output of '${COMMAND}' does not match '${EXPECT_OUTPUT}'")
endif()
