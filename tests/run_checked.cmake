# For the test scripts run with cmake -P: run_checked(<output variable>
# <command> <arguments>...) runs the command, stops the test with its output
# when it fails, and otherwise stores its standard output.
function(run_checked output_variable)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${status}): ${command}\n${output}${errors}")
    endif()
    set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()
