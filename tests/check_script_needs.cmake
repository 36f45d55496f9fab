# Runs the scripts that install from Debian on a machine that seems to lack
# every package, with stand-ins for dpkg-query, sudo and apt-get, and checks
# what each would install, and that apt-get would wait for another one's lock:
# - scripts/run-example.sh only what building the commands takes, none of the
#   test suite's tools;
# - a quick scripts/test.sh run (PEXLAN_SPORTS_QUICK=1) not the reliability
#   and browser tools (clang, emscripten, Chromium), a full run those too.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check_script_needs.cmake
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE "${WORK_DIR}")
set(fake_bin "${WORK_DIR}/bin")
set(requests "${WORK_DIR}/apt-get-install")
file(WRITE "${WORK_DIR}/dpkg-query" "#!/bin/sh\nexit 1\n")
file(WRITE "${WORK_DIR}/sudo" "#!/bin/sh\nexec \"$@\"\n")  # keeps the stand-in apt-get
# Records what would be installed, then stops the script there.
file(WRITE "${WORK_DIR}/apt-get"
    "#!/bin/sh\nfor a; do [ \"$a\" = update ] && exit 0; done\necho \"$*\" > \"${requests}\"\nexit 1\n")
file(COPY "${WORK_DIR}/dpkg-query" "${WORK_DIR}/sudo" "${WORK_DIR}/apt-get" DESTINATION "${fake_bin}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# What apt-get was asked to install by the script, run with the given
# environment settings.
function(requested_packages output_variable script)
    file(REMOVE "${requests}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${fake_bin}:$ENV{PATH}" CI=
            --unset=PEXLAN_SPORTS_WEB --unset=SUDO_USER ${ARGN}
            bash "${SOURCE_DIR}/scripts/${script}" "${WORK_DIR}/build"
        OUTPUT_QUIET ERROR_QUIET)
    if(NOT EXISTS "${requests}")
        message(FATAL_ERROR "scripts/${script} (${ARGN}) never asked apt-get to install")
    endif()
    file(READ "${requests}" packages)
    if(NOT packages MATCHES "DPkg::Lock::Timeout=[1-9]")
        message(FATAL_ERROR "scripts/${script} would not wait for the dpkg lock: apt-get ${packages}")
    endif()
    string(STRIP "${packages}" packages)
    set(${output_variable} " ${packages} " PARENT_SCOPE)
endfunction()

function(check_packages script requested)
    cmake_parse_arguments(PARSE_ARGV 2 packages "" "" "WITH;WITHOUT")
    foreach(package IN LISTS packages_WITH)
        string(FIND "${requested}" " ${package} " at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${script} no longer installs ${package}:${requested}")
        endif()
    endforeach()
    foreach(package IN LISTS packages_WITHOUT)
        string(FIND "${requested}" " ${package} " at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "${script} installs ${package}, which it does not need:${requested}")
        endif()
    endforeach()
    message(STATUS "${script} installs:${requested}")
endfunction()

set(slow_packages clang emscripten chromium)
requested_packages(example run-example.sh)
requested_packages(full test.sh PEXLAN_SPORTS_QUICK=0)
requested_packages(quick test.sh PEXLAN_SPORTS_QUICK=1)
check_packages(run-example.sh "${example}" WITH cmake g++ libcli11-dev
    WITHOUT libgtest-dev lintian help2man python3-venv libsdl2-dev ${slow_packages})
check_packages("a full test.sh run" "${full}" WITH libgtest-dev lintian libsdl2-dev ${slow_packages})
check_packages("a quick test.sh run" "${quick}" WITH libgtest-dev lintian WITHOUT ${slow_packages})
