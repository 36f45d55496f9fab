# Builds the .deb as a distributor would (a Release tree with the prefix
# /usr, packaged by CPack) and checks it: the library in the multiarch
# directory, both headers, the CMake and pkg-config packages, the input
# library with its headers and pkg-config file, the Python package, the
# commands with their man pages and the copyright file; then lintian, whose
# warnings are shown and whose errors fail the test.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#       -DCXX_COMPILER=... -DLIBRARY_ARCHITECTURE=... -P check_deb_package.cmake
cmake_minimum_required(VERSION 3.16)

include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(build "${WORK_DIR}/build")
run_checked(ignored "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    -DPEXLAN_SPORTS_BUILD_TESTS=OFF -DPEXLAN_SPORTS_BUILD_EXAMPLES=OFF
    -DPEXLAN_SPORTS_BUILD_TOOLS=ON)
run_checked(ignored "${CMAKE_COMMAND}" --build "${build}" --parallel 2)
run_checked(ignored cpack -G DEB -B "${WORK_DIR}/package" --config "${build}/CPackConfig.cmake")
file(GLOB packages "${WORK_DIR}/package/*.deb")
list(LENGTH packages package_count)
if(NOT package_count EQUAL 1)
    message(FATAL_ERROR "cpack -G DEB made ${package_count} packages: ${packages}")
endif()

run_checked(contents dpkg-deb --contents ${packages})
set(libdir "./usr/lib/${LIBRARY_ARCHITECTURE}")
set(expected_files
    "./usr/include/pexlan_sports.h"
    "./usr/include/pexlan_sports_c.h"
    "${libdir}/libpexlan_sports.so.1 -> "
    "${libdir}/libpexlan_sports.so -> "
    "${libdir}/cmake/PexlanSports/PexlanSportsConfig.cmake"
    "${libdir}/cmake/PexlanSports/PexlanSportsConfigVersion.cmake"
    "${libdir}/cmake/PexlanSports/PexlanSportsTargets.cmake"
    "${libdir}/pkgconfig/pexlan_sports.pc"
    "./usr/include/pexlan_sports_input.h"
    "./usr/include/pexlan_sports_input_c.h"
    "${libdir}/libpexlan_sports_input.so.1 -> "
    "${libdir}/pkgconfig/pexlan_sports_input.pc"
    "./usr/lib/python3/dist-packages/pexlan_sports/__init__.py"
    "./usr/lib/python3/dist-packages/pexlan_sports/_install_layout.py"
    "./usr/lib/python3/dist-packages/pexlan_sports/py.typed"
    "./usr/bin/pexlan-synth\n"
    "./usr/bin/pexlan-replay\n"
    "./usr/share/man/man1/pexlan-synth.1.gz"
    "./usr/share/man/man1/pexlan-replay.1.gz"
    "./usr/share/doc/pexlan-sports/copyright")
# pexlan-live is built only where SDL2 is found; where it is, it comes with
# its man page like the other commands.
if(contents MATCHES "\\./usr/bin/pexlan-live\n")
    list(APPEND expected_files "./usr/share/man/man1/pexlan-live.1.gz")
endif()
foreach(file IN LISTS expected_files)
    string(FIND "${contents}" "${file}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${packages} lacks ${file}:\n${contents}")
    endif()
endforeach()
execute_process(COMMAND dpkg-deb --info ${packages} OUTPUT_VARIABLE info)
if(NOT info MATCHES "Maintainer: [^\n]+<[^\n]+@[^\n]+>")
    message(FATAL_ERROR "the package names no maintainer address:\n${info}")
endif()

execute_process(COMMAND lintian --allow-root --tag-display-limit 0 ${packages}
    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
message(STATUS "lintian ${packages}:\n${report}${errors}")
if(report MATCHES "(^|\n)E: " OR NOT status MATCHES "^[01]$")
    message(FATAL_ERROR "lintian reports errors (status ${status})")
endif()
message(STATUS "${packages} holds every expected file; lintian reports no error")
