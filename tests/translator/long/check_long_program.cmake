# A long program: thousands of top-level statements and a function of
# thousands of statements. It is written as many C functions of bounded
# size (the C compiler's time grows faster than linearly within one), and
# runs as one: variables of one piece are seen by the next, a return in a
# late piece of the function returns its value, early pieces' returns too.
# Inputs: RIRERED, WORK.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(text "let total = 0;\n")
foreach(i RANGE 1 3000)
  string(APPEND text "total = total + ${i};\n")
endforeach()
string(APPEND text "println(\"top level:\", total);\nfn long(n) {\n    let sum = 0;\n    if n == 0 { return \"early\"; }\n")
foreach(i RANGE 1 3000)
  string(APPEND text "    sum = sum + ${i};\n")
endforeach()
string(APPEND text "    for (let k = 0; k < 3; k += 1) {\n        if k == n { return sum + k; }\n    }\n    sum = -1;\n}\n")
string(APPEND text "println(long(0), long(2), long(9));\n")
file(WRITE "${WORK}/long.zu" "${text}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${WORK}/cache "${RIRERED}" run --strict long.zu
  WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
if(NOT r EQUAL 0 OR NOT out STREQUAL "top level: 4501500\nearly 4501502 nil\n")
  message(FATAL_ERROR "the long program: status ${r}, printed [${out}], errors [${err}]")
endif()

execute_process(COMMAND "${RIRERED}" emit --no-line-directives long.zu WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE c_text)
string(REGEX MATCHALL "\nstatic (void |zu_value_t \\*)zc_[0-9]+\\(zu_state_t \\*state\\) {" pieces "${c_text}")
list(LENGTH pieces count)
if(count LESS 4)
  message(FATAL_ERROR "the long program is written as ${count} pieces")
endif()
