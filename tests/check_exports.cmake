# Checks that the shared library exports exactly its public interface: the
# tracker class (constructors, assignment, destructor, vtable, typeinfo, the
# per-sample call and the two constants) and the C API, and no internal helper.
#
# cmake -DLIBRARY=... -DNM=... [-DEXPECTED_FILE=...] -P check_exports.cmake
# (EXPECTED_FILE lists another library's interface, one demangled name a line)
# or, to build the library in another build type first (no link-time
# optimisation in Debug, so the vtable and typeinfo come out weak):
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DBUILD_TYPE=... -DGENERATOR=...
#       -DCXX_COMPILER=... -DNM=... -P check_exports.cmake
cmake_minimum_required(VERSION 3.16)

include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

if(BUILD_TYPE)
    file(REMOVE_RECURSE "${WORK_DIR}")
    run_checked(ignored "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
        "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        -DPEXLAN_SPORTS_BUILD_TESTS=OFF -DPEXLAN_SPORTS_BUILD_TOOLS=OFF
        -DPEXLAN_SPORTS_BUILD_EXAMPLES=OFF)
    run_checked(ignored "${CMAKE_COMMAND}" --build "${WORK_DIR}" --target pexlan_sports)
    set(LIBRARY "${WORK_DIR}/libpexlan_sports.so")
endif()

execute_process(COMMAND "${NM}" -D -C --defined-only "${LIBRARY}"
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed (${status}): ${errors}")
endif()

if(DEFINED EXPECTED_FILE)
    file(STRINGS "${EXPECTED_FILE}" expected)
else()
    set(expected
        "PexlanSports::PexlanSports()"
        "PexlanSports::PexlanSports(PexlanSports const&)"
        "PexlanSports::operator=(PexlanSports const&)"
        "PexlanSports::pexlanSpors(float, float, float, float&, short&, float&, float&)"
        "PexlanSports::~PexlanSports()"
        "PexlanSports::compactionKeep"
        "PexlanSports::historyLength"
        "typeinfo for PexlanSports"
        "typeinfo name for PexlanSports"
        "vtable for PexlanSports"
        pexlan_sports_action_name
        pexlan_sports_clone
        pexlan_sports_copy
        pexlan_sports_create
        pexlan_sports_destroy
        pexlan_sports_process
        pexlan_sports_process_batch
        pexlan_sports_process_columns
        pexlan_sports_version_number
        pexlan_sports_version_string)
endif()

# Each line is "address type name". Every type counts: without link-time
# optimisation the vtable and the typeinfo are weak (V), yet just as exported.
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
    set(unexpected ${exported})
    list(REMOVE_ITEM unexpected ${expected})
    set(missing ${expected})
    list(REMOVE_ITEM missing ${exported})
    message(FATAL_ERROR "exports differ\n  unexpected: ${unexpected}\n  missing: ${missing}")
endif()
