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

# The runtime is linked in by default: the executable does not refer to the
# shared library of the build tree, so moving or removing that tree leaves it
# working. --shared builds against the shared library instead.
file(STRINGS "${WORK}/greet" needs_library REGEX "librirered\\.so")
if(needs_library)
  set(failures "${failures}\nbuild: the executable needs librirered.so")
endif()
execute_process(COMMAND "${RIRERED}" build --shared "${PROGRAM}" -o "${WORK}/greet_shared" RESULT_VARIABLE r)
expect("build --shared" "${r}" 0 "" "")
execute_process(COMMAND "${WORK}/greet_shared" OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("shared program" "${r}" 0 "${out}" "hello []\n")
file(STRINGS "${WORK}/greet_shared" needs_library REGEX "librirered\\.so")
if(NOT needs_library)
  set(failures "${failures}\nbuild --shared: the executable does not use librirered.so")
endif()

# An output that cannot be written is one line of the command's own, before
# any compiler runs.
file(MAKE_DIRECTORY "${WORK}/a-directory")
foreach(output "${WORK}/a-directory" "${WORK}/missing-directory/x" "/proc/rirered-x")
  execute_process(COMMAND "${RIRERED}" build "${PROGRAM}" -o "${output}" ERROR_VARIABLE err RESULT_VARIABLE r)
  expect("build -o ${output}" "${r}" 2 "" "")
  if(NOT err MATCHES "^rirered: cannot write [^\n]*\n$")
    set(failures "${failures}\nbuild -o ${output}: [${err}]")
  endif()
endforeach()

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
file(WRITE "${WORK}/status.zu" "println(\"no cache\", @program());\n@exit(5);\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${WORK}/not-a-directory HOME=${WORK}/not-a-directory
  "${RIRERED}" run "${WORK}/status.zu" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
expect("run without a cache" "${r}" 5 "${out}" "no cache ${WORK}/status.zu\n")
if(NOT err MATCHES "^rirered: warning: the cache is not used \\(cannot create [^\n]*\\)[^\n]*\n$")
  set(failures "${failures}\nrun without a cache: not one warning line: [${err}]")
endif()

# A cache entry cut short, or no longer executable, is rebuilt rather than
# failing every later run.
set(small_cache_env XDG_CACHE_HOME=${WORK}/small-cache)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${small_cache_env} "${RIRERED}" run "${PROGRAM}" OUTPUT_QUIET)
file(GLOB entry "${WORK}/small-cache/rirered/*")
execute_process(COMMAND truncate -s 2000 "${entry}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${small_cache_env} "${RIRERED}" run "${PROGRAM}" c
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
expect("truncated cache entry" "${r}" 0 "${out}${err}" "hello [\"c\"]\n")
file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${small_cache_env} "${RIRERED}" run "${PROGRAM}" d
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE r)
expect("non-executable cache entry" "${r}" 0 "${out}${err}" "hello [\"d\"]\n")

# Past its size limit the cache drops its least recently used entries, never
# the one about to run; 'cache clean' empties it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${small_cache_env} RIRERED_CACHE_LIMIT=0
  "${RIRERED}" run "${WORK}/changed.zu" OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("run past the cache limit" "${r}" 0 "${out}" "hello []\nchanged\n")
file(GLOB entries "${WORK}/small-cache/rirered/*")
list(LENGTH entries count)
if(NOT count EQUAL 1 OR entries STREQUAL entry)
  set(failures "${failures}\ncache limit: the cache holds [${entries}]")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${small_cache_env} "${RIRERED}" cache clean
  OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("cache clean" "${r}" 0 "${out}" "removed 1 file from ${WORK}/small-cache/rirered\n")
file(GLOB entries "${WORK}/small-cache/rirered/*")
if(entries)
  set(failures "${failures}\ncache clean left [${entries}]")
endif()

# 'run -' reads the program from standard input; it is named - to itself
# and <stdin> in reports.
file(WRITE "${WORK}/piped.zu" "println(@program(), @args());\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} "${RIRERED}" run - x
  INPUT_FILE "${WORK}/piped.zu" OUTPUT_VARIABLE out RESULT_VARIABLE r)
expect("run -" "${r}" 0 "${out}" "- [\"x\"]\n")
file(WRITE "${WORK}/piped_bad.zu" "let x = ;\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} "${RIRERED}" run -
  INPUT_FILE "${WORK}/piped_bad.zu" ERROR_VARIABLE err RESULT_VARIABLE r)
expect("run - with an error" "${r}" 2 "${err}" "<stdin>:1:9: error: expected an expression, but found ';'\n  let x = ;\n          ^\n")

# --version prints one line: the version text every program sees as
# __RIRERED.
execute_process(COMMAND "${RIRERED}" --version OUTPUT_VARIABLE version RESULT_VARIABLE r)
file(WRITE "${WORK}/version.zu" "println(__RIRERED);\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${cache_env} "${RIRERED}" run "${WORK}/version.zu"
  OUTPUT_VARIABLE info)
expect("--version" "${r}" 0 "${version}" "${info}")
if(NOT version MATCHES "^rirered [^\n]+\n$")
  set(failures "${failures}\n--version printed [${version}]")
endif()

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
