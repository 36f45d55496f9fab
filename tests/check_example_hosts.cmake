# Runs the C++ and C example hosts on a bundled session: both must print the
# same events, the session's golden events among them, and the guides must
# still quote them verbatim.
#
# cmake -DCXX_HOST=... -DC_HOST=... -DSOURCE_DIR=... -P check_example_hosts.cmake
cmake_minimum_required(VERSION 3.16)

set(session "${SOURCE_DIR}/data/sessions/mixed_session.csv")
foreach(host CXX_HOST C_HOST)
    execute_process(COMMAND "${${host}}" INPUT_FILE "${session}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output_${host} ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${${host}} failed (${status}): ${errors}")
    endif()
endforeach()
if(NOT output_CXX_HOST STREQUAL output_C_HOST)
    message(FATAL_ERROR "the C++ and C hosts disagree:\n${output_CXX_HOST}\nversus\n${output_C_HOST}")
endif()

# Every golden event's end, with its last sample and length.
file(STRINGS "${SOURCE_DIR}/tests/golden/mixed_session.events.csv" golden)
list(REMOVE_AT golden 0)
foreach(row IN LISTS golden)
    string(REPLACE "," ";" fields "${row}")
    list(GET fields 0 action)
    list(GET fields 3 last)
    list(GET fields 4 duration)
    string(FIND "${output_CXX_HOST}" " ${last}: ${action} ends, ${duration} samples" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the hosts miss ${action} ending at ${last}:\n${output_CXX_HOST}")
    endif()
endforeach()

foreach(quote IN ITEMS "docs/cpp.md:print_events.cpp" "docs/c.md:print_events.c")
    string(REPLACE ":" ";" quote "${quote}")
    list(GET quote 0 document)
    list(GET quote 1 quoted)
    file(READ "${SOURCE_DIR}/${document}" quoting)
    file(READ "${SOURCE_DIR}/examples/${quoted}" text)
    string(FIND "${quoting}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${document} no longer quotes examples/${quoted} verbatim")
    endif()
endforeach()
message(STATUS "${output_CXX_HOST}")
