# Builds the .deb with CPack and checks that it carries the library, both
# headers, the CMake package, the pkg-config file and the Python package, and
# the same for the input library.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONFIG=... -P check_deb_package.cmake
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE "${WORK_DIR}")
set(config_args)
if(CONFIG)
    set(config_args -C "${CONFIG}")
endif()
execute_process(
    COMMAND cpack -G DEB ${config_args} -B "${WORK_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(GLOB packages "${WORK_DIR}/*.deb")
list(LENGTH packages package_count)
if(NOT status EQUAL 0 OR NOT package_count EQUAL 1)
    message(FATAL_ERROR "cpack -G DEB failed (${status}):\n${output}${errors}")
endif()

execute_process(COMMAND dpkg-deb --contents ${packages}
    RESULT_VARIABLE status OUTPUT_VARIABLE contents ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot read ${packages}:\n${errors}")
endif()
# Ends of paths, whatever library directory the build was configured with.
set(expected_files
    "/include/pexlan_sports.h"
    "/include/pexlan_sports_c.h"
    "/libpexlan_sports.so.1"
    "/libpexlan_sports.so -> "
    "/cmake/PexlanSports/PexlanSportsConfig.cmake"
    "/cmake/PexlanSports/PexlanSportsConfigVersion.cmake"
    "/cmake/PexlanSports/PexlanSportsTargets.cmake"
    "/pkgconfig/pexlan_sports.pc"
    "/include/pexlan_sports_input.h"
    "/include/pexlan_sports_input_c.h"
    "/libpexlan_sports_input.so.1"
    "/pkgconfig/pexlan_sports_input.pc"
    "/dist-packages/pexlan_sports/__init__.py"
    "/dist-packages/pexlan_sports/_install_layout.py"
    "/dist-packages/pexlan_sports/py.typed")
foreach(file IN LISTS expected_files)
    string(FIND "${contents}" "${file}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${packages} lacks ${file}:\n${contents}")
    endif()
endforeach()
message(STATUS "${packages} holds every expected file")
