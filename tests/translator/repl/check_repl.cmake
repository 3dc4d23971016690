# Drives the interactive prompt through a pipe: no prompts are printed,
# values of expression statements are, errors go to standard error and the
# session goes on, and @exit's status is the command's.
# Inputs: RIRERED, SESSION (the entries), EXPECTED and EXPECTED_STDERR (what
# it prints on standard output and standard error), WORK.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${WORK}/cache "${RIRERED}" repl
  INPUT_FILE "${SESSION}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
file(READ "${EXPECTED}" expected)
set(failures "")
if(NOT r STREQUAL "3")
  string(APPEND failures "\nstatus ${r}, expected 3")
endif()
if(NOT out STREQUAL expected)
  string(APPEND failures "\nprinted [${out}], expected [${expected}]")
endif()
file(READ "${EXPECTED_STDERR}" want_err)
if(NOT err STREQUAL want_err)
  string(APPEND failures "\nstandard error [${err}], expected [${want_err}]")
endif()

# The end of input ends the session with status 0, after what was typed.
file(WRITE "${WORK}/eof.zu" "let a = [1, 2,\n  3];\nlen(a)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${WORK}/cache "${RIRERED}" repl
  INPUT_FILE "${WORK}/eof.zu" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
if(NOT r STREQUAL "0" OR NOT out STREQUAL "3\n" OR NOT err STREQUAL "")
  string(APPEND failures "\nend of input: status ${r}, printed [${out}], errors [${err}]")
endif()

if(failures)
  message(FATAL_ERROR "prompt session checks failed:${failures}")
endif()
