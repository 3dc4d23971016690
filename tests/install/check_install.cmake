cmake_minimum_required(VERSION 3.25)
# Installs BUILD_DIR into a scratch prefix, then builds consumer.c against
# the installed files with pkg-config (also --static) and with find_package
# (the shared and the static target), and checks each
# with TEST_RUNNER against the expectations in consumer.c's comments; then
# runs a program with the installed rirered command, with a module from the
# installed module folder; last, configures a project that includes the
# source tree PROJECT_DIR as a subdirectory.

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
foreach(f bin/rirered include/dovi.h lib/librirered.so lib/librirered.a lib/pkgconfig/rirered.pc
          lib/cmake/rirered/rireredConfig.cmake)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

string(REPLACE ";" " " PROGRAM_FLAGS_TEXT "${PROGRAM_FLAGS}")

# 1. cc prog.c $(pkg-config --cflags --libs rirered)
run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
    pkg-config --cflags --libs rirered)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
# PROGRAM_FLAGS: the sanitizers of a sanitizer build, which consumers share.
run(${C_COMPILER} ${PROGRAM_FLAGS} "${SOURCE_DIR}/consumer.c" ${flags} -o "${WORK_DIR}/consumer_pc")
run("${TEST_RUNNER}" --program "${WORK_DIR}/consumer_pc" --source "${SOURCE_DIR}/consumer.c"
    --work "${WORK_DIR}")

# 1b. The same with --static: the flags for linking the archive carry the C++
# run-time library and the collector, both with the flags as they are and
# with the archive named in place of -lrirered.
run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
    pkg-config --static --cflags --libs rirered)
string(STRIP "${last_output}" static_flags)
separate_arguments(static_flags UNIX_COMMAND "${static_flags}")
run(${C_COMPILER} ${PROGRAM_FLAGS} "${SOURCE_DIR}/consumer.c" ${static_flags} -o "${WORK_DIR}/consumer_pc_static")
list(REMOVE_ITEM static_flags -lrirered)
run(${C_COMPILER} ${PROGRAM_FLAGS} "${SOURCE_DIR}/consumer.c" "${prefix}/lib/librirered.a" ${static_flags}
    -o "${WORK_DIR}/consumer_archive")
foreach(consumer consumer_pc_static consumer_archive)
  run("${TEST_RUNNER}" --program "${WORK_DIR}/${consumer}" --source "${SOURCE_DIR}/consumer.c"
      --work "${WORK_DIR}")
endforeach()

# 2. C-only CMake projects with find_package and target_link_libraries, of
# the shared and of the static target; the latter needs no librirered.so.
function(check_cmake_consumer dir target)
  file(WRITE "${WORK_DIR}/${dir}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(consumer C)
add_executable(consumer ${SOURCE_DIR}/consumer.c)
find_package(rirered REQUIRED)
target_link_libraries(consumer PRIVATE ${target})
")
  run(${CMAKE_COMMAND} -S "${WORK_DIR}/${dir}" -B "${WORK_DIR}/${dir}/build"
      "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_C_COMPILER=${C_COMPILER}
      "-DCMAKE_C_FLAGS=${PROGRAM_FLAGS_TEXT}" "-DCMAKE_EXE_LINKER_FLAGS=${PROGRAM_FLAGS_TEXT}")
  run(${CMAKE_COMMAND} --build "${WORK_DIR}/${dir}/build")
  run("${TEST_RUNNER}" --program "${WORK_DIR}/${dir}/build/consumer" --source "${SOURCE_DIR}/consumer.c"
      --work "${WORK_DIR}")
endfunction()
check_cmake_consumer(project rirered::rirered)
check_cmake_consumer(static-project rirered::rirered_static)
file(STRINGS "${WORK_DIR}/static-project/build/consumer" needs_library REGEX "librirered\\.so")
if(needs_library)
  message(FATAL_ERROR "the consumer of the static target needs librirered.so")
endif()

# 3 and 4. The installed rirered command translates and runs a program
# against the installed header and library, and finds modules in
# <prefix>/share/rirered/modules.
function(expect_installed_run name source expected)
  file(WRITE "${WORK_DIR}/${name}.zu" "${source}")
  run(${CMAKE_COMMAND} -E env "XDG_CACHE_HOME=${WORK_DIR}/cache"
      "${prefix}/bin/rirered" run "${WORK_DIR}/${name}.zu")
  if(NOT last_output STREQUAL expected)
    message(FATAL_ERROR "installed rirered running ${name}.zu printed:\n${last_output}")
  endif()
endfunction()

expect_installed_run(hello "println(\"installed:\", len([1, 2, 3]) + 1);\n" "installed: 4\n")
file(WRITE "${prefix}/share/rirered/modules/install_check.zu" "fn where() => \"the installed module folder\";\n")
expect_installed_run(uses_module "import install_check;\nprintln(where());\n" "the installed module folder\n")

# 5. Included by another project, rirered builds neither its tests nor its
# benchmarks unless asked: configuring needs no test framework.
file(WRITE "${WORK_DIR}/outer/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(outer C CXX)
add_subdirectory(${PROJECT_DIR} rirered)
add_executable(consumer ${SOURCE_DIR}/consumer.c)
target_link_libraries(consumer PRIVATE rirered::rirered)
")
run(${CMAKE_COMMAND} -S "${WORK_DIR}/outer" -B "${WORK_DIR}/outer/build"
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_C_COMPILER=${C_COMPILER})
foreach(dir tests bench)
  if(EXISTS "${WORK_DIR}/outer/build/rirered/${dir}")
    message(FATAL_ERROR "a project including rirered got its ${dir}")
  endif()
endforeach()
