# Checks the rirered command's paths other than 'run': build (shared and
# static), emit to a file, the cache (a second run needs no compiler), the
# fallback when the cache cannot be written, and usage errors.
# Inputs: RIRERED (the command), PROGRAM (a .zu file printing "hello" and its
# arguments), WORK (a scratch directory).

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

function(expect what result want_result out want_out)
  if(NOT "${result}" STREQUAL "${want_result}")
    set(failures "${failures}\n${what}: status ${result}, expected ${want_result}" PARENT_SCOPE)
  elseif(NOT "${out}" STREQUAL "${want_out}")
    set(failures "${failures}\n${what}: printed [${out}], expected [${want_out}]" PARENT_SCOPE)
  endif()
endfunction()

# build, then run the executable on its own.
execute_process(COMMAND "${RIRERED}" build --strict "${PROGRAM}" -o "${WORK}/greet" RESULT_VARIABLE r)
expect("build" "${r}" 0 "" "")
execute_process(COMMAND "${WORK}/greet" x y OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("built program" "${r}" 0 "${out}" "hello [\"x\", \"y\"]\n")

execute_process(COMMAND "${RIRERED}" build --static "${PROGRAM}" -o "${WORK}/greet_static" RESULT_VARIABLE r)
expect("build --static" "${r}" 0 "" "")
execute_process(COMMAND "${WORK}/greet_static" OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("static program" "${r}" 0 "${out}" "hello []\n")

execute_process(COMMAND "${RIRERED}" emit "${PROGRAM}" -o "${WORK}/greet.c" RESULT_VARIABLE r)
expect("emit -o" "${r}" 0 "" "")
file(READ "${WORK}/greet.c" c_text)
if(NOT c_text MATCHES "#include <dovi.h>" OR NOT c_text MATCHES "int main\\(int argc, char \\*\\*argv\\)")
  set(failures "${failures}\nemit -o: unexpected C text")
endif()

# The cache: once built, a program runs again without a compiler (none is
# on an empty PATH; the compiler command itself is part of the cache key, so
# it stays the same).
set(cache_env XDG_CACHE_HOME=${WORK}/cache)
file(MAKE_DIRECTORY "${WORK}/empty-path")
set(no_compiler PATH=${WORK}/empty-path)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} "${RIRERED}" run "${PROGRAM}" a
  OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("first run" "${r}" 0 "${out}" "hello [\"a\"]\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} ${no_compiler} "${RIRERED}" run "${PROGRAM}" b
  OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("cached run" "${r}" 0 "${out}" "hello [\"b\"]\n")
# A changed program is not found in the cache.
file(READ "${PROGRAM}" text)
file(WRITE "${WORK}/changed.zu" "${text}println(\"changed\");\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} ${no_compiler} "${RIRERED}" run "${WORK}/changed.zu"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
expect("changed program, no compiler" "${r}" 2 "${out}" "")
if(NOT err MATCHES "cannot run|the C compiler failed")
  set(failures "${failures}\nchanged program: stderr [${err}]")
endif()

# Every file of a program is part of its cache key: a changed module, or
# a changed extra C file, is not found in the cache either.
file(MAKE_DIRECTORY "${WORK}/multi")
file(WRITE "${WORK}/multi/main.zu" "import part;\nextern fn piece() native;\nprintln(word, piece());\n")
file(WRITE "${WORK}/multi/part.zu" "let word = \"one\";\n")
file(WRITE "${WORK}/multi/piece.c"
  "#include <dovi.h>\nzu_value_t *piece(zu_state_t *s, uint64_t c, zu_list_t *a) { (void)c; (void)a; return zu_make_number(s, 1); }\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} "${RIRERED}" run "${WORK}/multi/piece.c" "${WORK}/multi/main.zu"
  OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("program of several files" "${r}" 0 "${out}" "one 1\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} ${no_compiler} "${RIRERED}" run "${WORK}/multi/piece.c"
  "${WORK}/multi/main.zu" OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("program of several files, cached" "${r}" 0 "${out}" "one 1\n")
file(WRITE "${WORK}/multi/part.zu" "let word = \"two\";\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} ${no_compiler} "${RIRERED}" run "${WORK}/multi/piece.c"
  "${WORK}/multi/main.zu" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
expect("changed module, no compiler" "${r}" 2 "${out}" "")
file(WRITE "${WORK}/multi/part.zu" "let word = \"one\";\n")
file(APPEND "${WORK}/multi/piece.c" "/* changed */\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} ${no_compiler} "${RIRERED}" run "${WORK}/multi/piece.c"
  "${WORK}/multi/main.zu" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
expect("changed C file, no compiler" "${r}" 2 "${out}" "")
# build takes the C files and libraries anywhere; emit prints one C file
# holding every module.
execute_process(COMMAND "${RIRERED}" build "${WORK}/multi/main.zu" -lm "${WORK}/multi/piece.c" -o "${WORK}/multi/prog"
  RESULT_VARIABLE r)
expect("build with a C file and a library" "${r}" 0 "" "")
execute_process(COMMAND "${WORK}/multi/prog" OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("built program of several files" "${r}" 0 "${out}" "one 1\n")
execute_process(COMMAND "${RIRERED}" emit "${WORK}/multi/main.zu" OUTPUT_VARIABLE out RESULT_VARIABLE r)
if(NOT r EQUAL 0 OR NOT out MATCHES "\"word\"" OR NOT out MATCHES "__asm__\\(\"piece\"\\)")
  set(failures "${failures}\nemit of a program with a module: status ${r}")
endif()

# The module folder beside the command's prefix (in a build tree, the
# tree's share/rirered/modules) is searched after RIRERED_PATH.
get_filename_component(bin_dir "${RIRERED}" DIRECTORY)
set(module_dir "${bin_dir}/../share/rirered/modules")
file(WRITE "${module_dir}/command_check_module.zu" "let found_in = \"the module folder\";\n")
file(WRITE "${WORK}/folder.zu" "import command_check_module;\nprintln(found_in);\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} "${RIRERED}" run "${WORK}/folder.zu"
  OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("module from the module folder" "${r}" 0 "${out}" "the module folder\n")
file(MAKE_DIRECTORY "${WORK}/on-path")
file(WRITE "${WORK}/on-path/command_check_module.zu" "let found_in = \"RIRERED_PATH\";\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} RIRERED_PATH=${WORK}/on-path "${RIRERED}" run "${WORK}/folder.zu"
  OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("RIRERED_PATH before the module folder" "${r}" 0 "${out}" "RIRERED_PATH\n")
file(REMOVE "${module_dir}/command_check_module.zu")

# A cache that cannot be made: the program is built in a temporary
# directory and still runs, its status passed through.
file(WRITE "${WORK}/not-a-directory" "")
file(WRITE "${WORK}/status.zu" "println(\"no cache\");\n@exit(5);\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${WORK}/not-a-directory HOME=${WORK}/not-a-directory
  "${RIRERED}" run "${WORK}/status.zu" OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("run without a cache" "${r}" 5 "${out}" "no cache\n")

# Usage errors end with status 2.
foreach(args "run" "frobnicate" "build;${PROGRAM}" "emit;--library;1x;${PROGRAM}" "run;--nope;${PROGRAM}")
  execute_process(COMMAND "${RIRERED}" ${args} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
  expect("usage: ${args}" "${r}" 2 "${out}" "")
endforeach()
execute_process(COMMAND "${RIRERED}" run "${WORK}/missing.zu" ERROR_VARIABLE err RESULT_VARIABLE r)
expect("missing program" "${r}" 2 "" "")

if(failures)
  message(FATAL_ERROR "rirered command checks failed:${failures}")
endif()
