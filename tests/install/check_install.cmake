cmake_minimum_required(VERSION 3.25)
# Installs BUILD_DIR into a scratch prefix, then builds consumer.c against
# the installed files with pkg-config and with find_package, runs both and
# compares their output with consumer.expected; then runs a program with the
# installed rirered command.

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(f include/dovi.h lib/librirered.so lib/librirered.a lib/pkgconfig/rirered.pc
          lib/cmake/rirered/rireredConfig.cmake)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

file(READ "${SOURCE_DIR}/consumer.expected" expected)
string(REPLACE ";" " " PROGRAM_FLAGS_TEXT "${PROGRAM_FLAGS}")

# 1. cc prog.c $(pkg-config --cflags --libs rirered)
run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
    pkg-config --cflags --libs rirered)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
# PROGRAM_FLAGS: the sanitizers of a sanitizer build, which consumers share.
run(${C_COMPILER} ${PROGRAM_FLAGS} "${SOURCE_DIR}/consumer.c" ${flags} -o "${WORK_DIR}/consumer_pc")
run("${WORK_DIR}/consumer_pc")
if(NOT last_output STREQUAL expected)
  message(FATAL_ERROR "pkg-config consumer printed:\n${last_output}\nexpected:\n${expected}")
endif()

# 2. A CMake project with find_package and target_link_libraries.
file(WRITE "${WORK_DIR}/project/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(consumer C)
add_executable(consumer ${SOURCE_DIR}/consumer.c)
find_package(rirered REQUIRED)
target_link_libraries(consumer PRIVATE rirered::rirered)
")
run(${CMAKE_COMMAND} -S "${WORK_DIR}/project" -B "${WORK_DIR}/project/build"
    "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${PROGRAM_FLAGS_TEXT}" "-DCMAKE_EXE_LINKER_FLAGS=${PROGRAM_FLAGS_TEXT}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/project/build")
run("${WORK_DIR}/project/build/consumer")
if(NOT last_output STREQUAL expected)
  message(FATAL_ERROR "CMake consumer printed:\n${last_output}\nexpected:\n${expected}")
endif()

# 3. The installed rirered command translates and runs a program against
# the installed header and library.
if(EXISTS "${prefix}/bin/rirered")
  file(WRITE "${WORK_DIR}/hello.zu" "println(\"installed:\", len([1, 2, 3]) + 1);\n")
  run(${CMAKE_COMMAND} -E env "XDG_CACHE_HOME=${WORK_DIR}/cache"
      "${prefix}/bin/rirered" run "${WORK_DIR}/hello.zu")
  if(NOT last_output STREQUAL "installed: 4\n")
    message(FATAL_ERROR "installed rirered printed:\n${last_output}")
  endif()
endif()
