# A program built with --debug can be debugged at the level of its own
# source: gdb stops at a breakpoint given as FILE.zu:LINE, names that line
# in the backtrace, and reads the caller's line too. Without #line
# directives the C has none.
# Inputs: RIRERED, GDB, SOURCE_DIR (holding square.zu), WORK.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${SOURCE_DIR}/square.zu" DESTINATION "${WORK}")
set(failures "")

execute_process(COMMAND "${RIRERED}" build --debug square.zu -o square
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE r ERROR_VARIABLE err)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "build --debug failed: ${err}")
endif()
execute_process(COMMAND "${GDB}" -batch -nx -ex "break square.zu:2" -ex run -ex bt -ex next -ex "info line"
  ./square WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
if(NOT out MATCHES "Breakpoint 1 at [^\n]*: file [^\n]*square\\.zu, line 2\\.")
  string(APPEND failures "\nthe breakpoint was not placed at square.zu:2")
endif()
if(NOT out MATCHES "#0 [^#]* at [^#]*square\\.zu:2\n" OR NOT out MATCHES "#[0-9]+ [^#]* in main \\(\\) at [^#]*square\\.zu:5\n")
  string(APPEND failures "\nthe backtrace does not name square.zu:2 and its caller at square.zu:5")
endif()
if(NOT out MATCHES "Line 3 of \"[^\"]*square\\.zu\"")
  string(APPEND failures "\n'next' did not reach square.zu:3")
endif()
if(failures)
  string(APPEND failures "\ngdb printed:\n${out}\n${err}")
endif()

execute_process(COMMAND "${RIRERED}" emit square.zu WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE with)
execute_process(COMMAND "${RIRERED}" emit --no-line-directives square.zu WORKING_DIRECTORY "${WORK}"
  OUTPUT_VARIABLE without)
if(NOT with MATCHES "\n#line 2 \"square\\.zu\"\n" OR without MATCHES "#line")
  string(APPEND failures "\n#line directives: not on by default, or not off with --no-line-directives")
endif()

# The statements of an imported module name the module's file.
file(WRITE "${WORK}/helper.zu" "fn helper(x) {\n    return x + 1;\n}\n")
file(WRITE "${WORK}/uses_helper.zu" "import helper;\nprintln(helper(1));\n")
execute_process(COMMAND "${RIRERED}" emit uses_helper.zu WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE with_module)
if(NOT with_module MATCHES "\n#line 2 \"helper\\.zu\"\n    return " OR NOT with_module MATCHES "\n#line 2 \"uses_helper\\.zu\"\n")
  string(APPEND failures "\n#line directives of an imported module do not name its file")
endif()

if(failures)
  message(FATAL_ERROR "debugger checks failed:${failures}")
endif()
