# Embeds the project in a parent project with add_subdirectory (see
# embedded/CMakeLists.txt), builds it without CLI11, as on a machine that has
# only a compiler, and runs the parent's program, which must recognise the
# swing of the example.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#       -DCXX_COMPILER=... -P run_embedded.cmake
cmake_minimum_required(VERSION 3.16)

include("${CMAKE_CURRENT_LIST_DIR}/../run_checked.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
run_checked(ignored "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/embedded" -B "${WORK_DIR}"
    -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DPEXLAN_SPORTS_SOURCE_DIR=${SOURCE_DIR}" -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON)
run_checked(ignored "${CMAKE_COMMAND}" --build "${WORK_DIR}" --target parent_host --parallel 2)
run_checked(output "${WORK_DIR}/parent_host")
if(NOT output MATCHES "sample [0-9]+: side[+-]\n")
    message(FATAL_ERROR "the embedded tracker recognised no stroke:\n${output}")
endif()
message(STATUS "embedded as a static library:\n${output}")
