# Builds the Debian packages as a distributor would (a Release tree with the
# prefix /usr and Debian's build flags, then the target deb) and checks them:
# - the four packages, each holding only its part: every versioned shared
#   library in the runtime package, headers, link-time names, CMake and
#   pkg-config files in the development package, the commands with their man
#   pages in the tools package (and the browser page, when WEB is on), the
#   Python package in its own;
# - together they hold exactly what `cmake --install` installs, and dpkg
#   unpacks them side by side into a scratch root;
# - from that root, without runtime paths, the commands replay a session, a
#   C program builds through pkg-config and a C++ one through the CMake
#   package, and the Python package imports and loads the packaged library;
# - pexlan-live --phones finds the page in the package, or, built without
#   it, says where it looked and how to give one;
# - lintian reports neither errors nor warnings.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#       -DCXX_COMPILER=... -DPYTHON=... -DLIBRARY_ARCHITECTURE=... [-DWEB=ON]
#       -P check_deb_package.cmake
cmake_minimum_required(VERSION 3.16)

include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(build "${WORK_DIR}/build")
set(root "${WORK_DIR}/root")
set(libdir "usr/lib/${LIBRARY_ARCHITECTURE}")

# Debian's build flags (hardening); CMake has no CPPFLAGS of its own.
foreach(flags CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    run_checked(${flags} dpkg-buildflags --get ${flags})
    string(STRIP "${${flags}}" ${flags})
endforeach()
run_checked(ignored "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_C_FLAGS=${CPPFLAGS} ${CFLAGS}" "-DCMAKE_CXX_FLAGS=${CPPFLAGS} ${CXXFLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LDFLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${LDFLAGS}"
    -DPEXLAN_SPORTS_BUILD_TESTS=OFF -DPEXLAN_SPORTS_BUILD_EXAMPLES=OFF
    -DPEXLAN_SPORTS_BUILD_TOOLS=ON "-DPEXLAN_SPORTS_BUILD_WEB=${WEB}")
run_checked(ignored "${CMAKE_COMMAND}" --build "${build}" --target deb --parallel 2)

set(packages libpexlan-sports1 libpexlan-sports-dev pexlan-sports-tools python3-pexlan-sports)
file(GLOB debs RELATIVE "${build}" "${build}/*.deb")
list(SORT debs)
run_checked(arch dpkg --print-architecture)
string(STRIP "${arch}" arch)
set(expected_debs)
foreach(package IN LISTS packages)
    set(package_arch ${arch})
    if(package MATCHES "^python3-")
        set(package_arch all)
    endif()
    list(APPEND expected_debs "${package}_1.0.0_${package_arch}.deb")
endforeach()
list(SORT expected_debs)
if(NOT debs STREQUAL expected_debs)
    message(FATAL_ERROR "the target deb made ${debs}, not ${expected_debs}")
endif()

# Unpacked side by side: dpkg refuses a file that two packages hold.
file(MAKE_DIRECTORY "${root}/var/lib/dpkg/info" "${root}/var/lib/dpkg/updates")
file(TOUCH "${root}/var/lib/dpkg/status")
list(TRANSFORM debs PREPEND "${build}/")
run_checked(ignored dpkg "--root=${root}" --force-depends --force-not-root --log=/dev/null
    --unpack ${debs})

# What each package may hold (besides its copyright file and changelog), and
# some of what it must.
set(libs "${libdir}/lib[^/]+")
set(libpexlan-sports1_allowed "^${libs}\\.so\\.[0-9.]+$")
set(shared_libraries "${libdir}/libpexlan_sports.so.1" "${libdir}/libpexlan_sports_input.so.1"
    "${libdir}/libpexlan_sports_recording.so.1")
set(libpexlan-sports1_required ${shared_libraries})
set(libpexlan-sports-dev_allowed
    "^(usr/include/[^/]+\\.h|${libs}\\.so|${libdir}/(pkgconfig|cmake/PexlanSports)/[^/]+|usr/share/doc/pexlan-sports/copyright)$")
set(libpexlan-sports-dev_required
    usr/include/pexlan_sports.h usr/include/pexlan_sports_c.h
    usr/include/pexlan_sports_input.h usr/include/pexlan_sports_input_c.h
    usr/include/pexlan_sports_recording.h
    "${libdir}/libpexlan_sports.so" "${libdir}/libpexlan_sports_input.so"
    "${libdir}/libpexlan_sports_recording.so"
    "${libdir}/pkgconfig/pexlan_sports.pc" "${libdir}/pkgconfig/pexlan_sports_input.pc"
    "${libdir}/pkgconfig/pexlan_sports_recording.pc"
    "${libdir}/cmake/PexlanSports/PexlanSportsConfig.cmake"
    "${libdir}/cmake/PexlanSports/PexlanSportsConfigVersion.cmake"
    "${libdir}/cmake/PexlanSports/PexlanSportsTargets.cmake")
set(site usr/share/pexlan-sports/site)
set(pexlan-sports-tools_allowed
    "^(usr/bin/[^/]+|usr/share/man/man1/[^/]+\\.1\\.gz|${site}/.+)$")
set(pexlan-sports-tools_required)
foreach(command pexlan-synth pexlan-replay pexlan-live)
    list(APPEND pexlan-sports-tools_required "usr/bin/${command}" "usr/share/man/man1/${command}.1.gz")
endforeach()
if(WEB)
    foreach(file index.html app.js controller.js pexlan_tracker.js pexlan_tracker.wasm
            qrcode-generator.js recordings.json recordings/demo-session.csv)
        list(APPEND pexlan-sports-tools_required "${site}/${file}")
    endforeach()
endif()
set(python3-pexlan-sports_allowed "^usr/lib/python3/dist-packages/pexlan_sports/[^/]+$")
set(python3-pexlan-sports_required
    usr/lib/python3/dist-packages/pexlan_sports/__init__.py
    usr/lib/python3/dist-packages/pexlan_sports/py.typed)

set(packaged)
foreach(package IN LISTS packages)
    run_checked(listing dpkg "--root=${root}" -L ${package})
    string(REPLACE "\n" ";" listing "${listing}")
    set(paths)
    foreach(path IN LISTS listing)
        string(REGEX REPLACE "^/" "" path "${path}")
        if(path AND (IS_SYMLINK "${root}/${path}" OR NOT IS_DIRECTORY "${root}/${path}"))
            list(APPEND paths "${path}")
        endif()
    endforeach()
    foreach(path IN LISTS paths)
        if(NOT path MATCHES "${${package}_allowed}"
                AND NOT path MATCHES "^usr/share/doc/${package}/(copyright|changelog\\.gz)$")
            message(FATAL_ERROR "${package} holds ${path}, which belongs to another package")
        endif()
    endforeach()
    foreach(path IN LISTS ${package}_required ITEMS "usr/share/doc/${package}/copyright")
        if(NOT path IN_LIST paths)
            message(FATAL_ERROR "${package} lacks ${path}; it holds:\n${paths}")
        endif()
    endforeach()
    if("${site}/package.json" IN_LIST paths)
        message(FATAL_ERROR "${package} holds the tests' ${site}/package.json")
    endif()
    list(FILTER paths EXCLUDE REGEX "^usr/share/doc/${package}/")
    list(APPEND packaged ${paths})
endforeach()

# Nothing installed is left out of the packages, nor packaged twice.
run_checked(ignored "${CMAKE_COMMAND}" -E env "DESTDIR=${WORK_DIR}/install"
    "${CMAKE_COMMAND}" --install "${build}")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${WORK_DIR}/install"
    "${WORK_DIR}/install/*")
list(SORT installed)
list(SORT packaged)
if(NOT installed STREQUAL packaged)
    message(FATAL_ERROR "the packages do not hold what cmake --install installs:\n"
        "installed: ${installed}\npackaged:  ${packaged}")
endif()

# pexlan-live --phones serves the page from the prefix it runs from: here,
# the scratch root. Built without the page, it says where it looked and how
# to give one. It listens on 127.0.0.1 for a moment and ends: no controller.
function(check_phones_page root)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XDG_CONFIG_HOME=${WORK_DIR}/config"
            SDL_VIDEODRIVER=dummy SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT=0x0000/0x0000
            "${root}/usr/bin/pexlan-live" --phones --phones-address 127.0.0.1 --phones-port 0
            --duration 0.1
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE said)
    string(FIND "${said}" "no browser page at ${root}/${site}," no_page)
    string(FIND "${said}" "give the page with --site FOLDER" how)
    if(NOT status EQUAL 3 OR NOT said MATCHES "phones: open https://127\\.0\\.0\\.1:"
            OR (WEB AND NOT no_page EQUAL -1) OR (NOT WEB AND (no_page EQUAL -1 OR how EQUAL -1)))
        message(FATAL_ERROR "the packaged pexlan-live --phones, built with WEB=${WEB}, said "
            "(status ${status}):\n${said}")
    endif()
endfunction()

# Debian's binaries carry no runtime path.
foreach(binary IN ITEMS ${shared_libraries}
        usr/bin/pexlan-synth usr/bin/pexlan-replay usr/bin/pexlan-live)
    run_checked(headers objdump -p "${root}/${binary}")
    if(headers MATCHES "R(UN)?PATH")
        message(FATAL_ERROR "${binary} carries a runtime path:\n${headers}")
    endif()
endforeach()

# Used from the scratch root, as from / once installed: the loader finds the
# libraries in the library directory.
unset(ENV{PEXLAN_SPORTS_LIBRARY})
set(ENV{PKG_CONFIG_PATH} "${root}/${libdir}/pkgconfig")
run_pkg_config_consumer(c_output "${SOURCE_DIR}/tests/consumer/consumer.c" pexlan_sports
    "${WORK_DIR}/consumer_c" "${root}/${libdir}")
set(ENV{LD_LIBRARY_PATH} "${root}/${libdir}")
check_installed_commands("${root}/usr/bin" "${WORK_DIR}" "${SOURCE_DIR}")
check_phones_page("${root}")
run_cmake_consumer(cpp_output "${SOURCE_DIR}/tests/consumer" "${WORK_DIR}/consumer" consumer
    "${root}/usr")

set(ENV{PYTHONPATH} "${root}/usr/lib/python3/dist-packages")
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
run_checked(python_output "${PYTHON}" "${SOURCE_DIR}/tests/consumer/consumer.py")
run_checked(mapped "${PYTHON}" -c "import pexlan_sports
pexlan_sports.read_recording('${SOURCE_DIR}/data/sessions/tennis_rally.csv')
print(''.join(line for line in open('/proc/self/maps') if 'libpexlan_sports' in line))")
foreach(library IN ITEMS libpexlan_sports libpexlan_sports_recording)
    if(NOT mapped MATCHES " ${root}/${libdir}/${library}\\.so")
        message(FATAL_ERROR "the packaged Python package loaded another ${library}:\n${mapped}")
    endif()
endforeach()
if(NOT c_output MATCHES "side[+-]" OR NOT cpp_output STREQUAL c_output
        OR NOT python_output STREQUAL c_output)
    message(FATAL_ERROR "the consumers built from the packages disagree:\n"
        "C: ${c_output}\nC++: ${cpp_output}\nPython: ${python_output}")
endif()

execute_process(COMMAND lintian --allow-root --fail-on error,warning --tag-display-limit 0 ${debs}
    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
message(STATUS "lintian:\n${report}${errors}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lintian reports errors or warnings (status ${status})")
endif()
message(STATUS "the four packages hold what they should; lintian reports no error or warning")
