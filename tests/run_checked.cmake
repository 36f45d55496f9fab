# Helpers for the test scripts run with cmake -P.

# run_checked(<output variable> <command> <arguments>...) runs the command,
# stops the test with its output when it fails, and otherwise stores its
# standard output.
function(run_checked output_variable)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${status}): ${command}\n${output}${errors}")
    endif()
    set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

# The output of a C++ consumer project built with GENERATOR and CXX_COMPILER
# through find_package, from the installed prefix.
function(run_cmake_consumer output_variable project_dir build_dir program prefix)
    run_checked(ignored "${CMAKE_COMMAND}" -S "${project_dir}" -B "${build_dir}"
        -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        "-DCMAKE_PREFIX_PATH=${prefix}")
    run_checked(ignored "${CMAKE_COMMAND}" --build "${build_dir}")
    run_checked(output "${build_dir}/${program}")
    set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

# The output of a C consumer built with C_COMPILER and the flags of a
# pkg-config package (found through PKG_CONFIG_PATH), run with the installed
# libraries' directory.
function(run_pkg_config_consumer output_variable source package program library_dir)
    run_checked(flags pkg-config --cflags --libs ${package})
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run_checked(ignored "${C_COMPILER}" -std=c99 -Wall -Wextra -Wpedantic -Werror
        "${source}" ${flags} -o "${program}")
    set(ENV{LD_LIBRARY_PATH} "${library_dir}")
    run_checked(output "${program}")
    unset(ENV{LD_LIBRARY_PATH})
    set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

# Replays the bundled mixed session with the installed commands in BIN_DIR,
# as the README does, and stops the test unless they find its repeat.
function(check_installed_commands bin_dir work_dir source_dir)
    run_checked(ignored "${bin_dir}/pexlan-synth" -o "${work_dir}/mixed_session.csv"
        "${source_dir}/data/sessions/mixed_session.synth")
    run_checked(events "${bin_dir}/pexlan-replay" --events "${work_dir}/mixed_session.csv")
    if(NOT events MATCHES "\nrepeat,")
        message(FATAL_ERROR "the installed pexlan-replay in ${bin_dir} found no repeat:\n${events}")
    endif()
endfunction()
