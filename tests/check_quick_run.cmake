# Runs scripts/test.sh on a machine that seems to lack every package, with
# stand-ins for dpkg-query, sudo and apt-get, and checks what it would install:
# a quick run (PEXLAN_SPORTS_QUICK=1) must not ask for the reliability and
# browser tools (clang, emscripten, Chromium, Node.js), a full run must.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check_quick_run.cmake
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE "${WORK_DIR}")
set(fake_bin "${WORK_DIR}/bin")
set(requests "${WORK_DIR}/apt-get-install")
file(WRITE "${WORK_DIR}/dpkg-query" "#!/bin/sh\nexit 1\n")
file(WRITE "${WORK_DIR}/sudo" "#!/bin/sh\nexec \"$@\"\n")  # keeps the stand-in apt-get
# Records what would be installed, then stops the script there.
file(WRITE "${WORK_DIR}/apt-get"
    "#!/bin/sh\n[ \"$1\" = update ] && exit 0\necho \"$*\" > \"${requests}\"\nexit 1\n")
file(COPY "${WORK_DIR}/dpkg-query" "${WORK_DIR}/sudo" "${WORK_DIR}/apt-get" DESTINATION "${fake_bin}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(requested_packages output_variable quick)
    file(REMOVE "${requests}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${fake_bin}:$ENV{PATH}" CI=
            PEXLAN_SPORTS_QUICK=${quick} --unset=PEXLAN_SPORTS_WEB --unset=SUDO_USER
            bash "${SOURCE_DIR}/scripts/test.sh" "${WORK_DIR}/build"
        OUTPUT_QUIET ERROR_QUIET)
    if(NOT EXISTS "${requests}")
        message(FATAL_ERROR "scripts/test.sh (quick=${quick}) never asked apt-get to install")
    endif()
    file(READ "${requests}" packages)
    set(${output_variable} " ${packages}" PARENT_SCOPE)
endfunction()

set(slow_packages clang emscripten chromium)
requested_packages(full 0)
requested_packages(quick 1)
foreach(package IN LISTS slow_packages)
    if(NOT full MATCHES " ${package}[ \n]")
        message(FATAL_ERROR "a full run no longer installs ${package}:${full}")
    endif()
    if(quick MATCHES " ${package}[ \n]")
        message(FATAL_ERROR "a quick run installs ${package}:${quick}")
    endif()
endforeach()
message(STATUS "a quick run installs only:${quick}")
