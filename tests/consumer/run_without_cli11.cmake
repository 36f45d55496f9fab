# Configures the whole project as a newcomer would, with no build type, on a
# machine without CLI11: the configure step must succeed, choose Release, name
# the Debian package that brings the commands, and still offer the library's
# tests.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#       -DCXX_COMPILER=... -P run_without_cli11.cmake
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DPEXLAN_SPORTS_BUILD_TESTS=ON
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the configure step fails without CLI11:\n${output}${errors}")
endif()
if(NOT output MATCHES "Skipping pexlan-synth and pexlan-replay: [^\n]*libcli11-dev")
    message(FATAL_ERROR "no message names the package libcli11-dev:\n${output}")
endif()
file(STRINGS "${WORK_DIR}/CMakeCache.txt" build_type REGEX "^CMAKE_BUILD_TYPE:")
if(NOT build_type MATCHES "=Release$")
    message(FATAL_ERROR "no build type given, yet not Release: ${build_type}")
endif()
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" -N --test-dir "${WORK_DIR}" OUTPUT_VARIABLE tests)
foreach(test c_api header_compiles_as_cxx11 library_exports)
    if(NOT tests MATCHES "Test +#[0-9]+: ${test}\n")
        message(FATAL_ERROR "without CLI11 the test ${test} is gone:\n${tests}")
    endif()
endforeach()
if(tests MATCHES "tools_cli")
    message(FATAL_ERROR "the commands' tests remain without the commands:\n${tests}")
endif()
