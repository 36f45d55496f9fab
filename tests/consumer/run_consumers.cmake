# Installs the build into a fresh prefix (as under /opt), then builds and runs
# the consumers there exactly as the README shows: C++ through find_package, C
# through pkg-config and Python through the installed package. All three print
# the actions of the same swing, which must agree and include a stroke. The
# installed commands must run from there without LD_LIBRARY_PATH. Finally
# checks that the README and the building guide still quote them verbatim.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONFIG=... -DGENERATOR=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -DPYTHON=... -DLIBDIR=...
#       -DPKGCONFIGDIR=... -DPYTHONDIR=... -DWITH_TOOLS=ON|OFF -P run_consumers.cmake
cmake_minimum_required(VERSION 3.16)

set(consumer_dir "${CMAKE_CURRENT_LIST_DIR}")
get_filename_component(source_dir "${consumer_dir}/../.." ABSOLUTE)
set(prefix "${WORK_DIR}/opt/pexlan_sports")

include("${CMAKE_CURRENT_LIST_DIR}/../run_checked.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
# A single-configuration build without CMAKE_BUILD_TYPE has no configuration name.
set(config_args)
if(CONFIG)
    set(config_args --config "${CONFIG}")
endif()
run_checked(ignored "${CMAKE_COMMAND}" --install "${BUILD_DIR}" ${config_args}
    --prefix "${prefix}")
# Only the installed copy may be used from here on.
unset(ENV{PEXLAN_SPORTS_LIBRARY})
unset(ENV{LD_LIBRARY_PATH})
set(ENV{PYTHONDONTWRITEBYTECODE} 1)

# C++ through find_package.
run_cmake_consumer(cpp_output "${consumer_dir}" "${WORK_DIR}/cmake-build" consumer "${prefix}")

# C through pkg-config.
set(ENV{PKG_CONFIG_PATH} "${prefix}/${PKGCONFIGDIR}")
run_pkg_config_consumer(c_output "${consumer_dir}/consumer.c" pexlan_sports
    "${WORK_DIR}/consumer_c" "${prefix}/${LIBDIR}")

# Python through the installed package, which must find the installed library
# on its own.
set(ENV{PYTHONPATH} "${prefix}/${PYTHONDIR}")
run_checked(python_output "${PYTHON}" "${consumer_dir}/consumer.py")
run_checked(library_path "${PYTHON}" -c  # no ';' here: it would split the argument
    "print(__import__('pexlan_sports').library_path(), end='')")
get_filename_component(library_path "${library_path}" REALPATH)
get_filename_component(real_prefix "${prefix}" REALPATH)
string(FIND "${library_path}" "${real_prefix}/" at)
if(NOT at EQUAL 0)
    message(FATAL_ERROR "the installed Python package loaded ${library_path}, not the copy in ${prefix}")
endif()

if(NOT cpp_output MATCHES "sample [0-9]+: side[+-]\n")
    message(FATAL_ERROR "the C++ consumer recognised no stroke:\n${cpp_output}")
endif()
foreach(language c python)
    if(NOT ${language}_output STREQUAL cpp_output)
        message(FATAL_ERROR "the ${language} consumer disagrees with the C++ one:\n"
            "${${language}_output}\nversus\n${cpp_output}")
    endif()
endforeach()

# The input library: C++ through the same package, C through its own .pc file.
set(input_dir "${source_dir}/tests/input/consumer")
run_cmake_consumer(input_cpp_output "${input_dir}" "${WORK_DIR}/input-cmake-build"
    input_consumer "${prefix}")
run_pkg_config_consumer(input_c_output "${input_dir}/consumer.c" pexlan_sports_input
    "${WORK_DIR}/input_consumer_c" "${prefix}/${LIBDIR}")
if(NOT input_cpp_output MATCHES "^0 -0 0 1\n10000 " OR NOT input_c_output STREQUAL input_cpp_output)
    message(FATAL_ERROR "the input consumers disagree or resample wrongly:\n"
        "${input_cpp_output}\nversus\n${input_c_output}")
endif()

# The README shows the three consumers; the building guide, the CMake project.
# The installed commands find the installed library through their relative
# runtime path.
if(WITH_TOOLS)
    check_installed_commands("${prefix}/bin" "${WORK_DIR}" "${source_dir}")
    foreach(tool pexlan-synth pexlan-replay)
        if(NOT EXISTS "${prefix}/share/man/man1/${tool}.1.gz")
            message(FATAL_ERROR "no man page installed for ${tool}")
        endif()
    endforeach()
endif()

foreach(quote IN ITEMS "README.md:consumer.c" "README.md:consumer.cpp" "README.md:consumer.py"
                       "docs/building.md:CMakeLists.txt")
    string(REPLACE ":" ";" quote "${quote}")
    list(GET quote 0 document)
    list(GET quote 1 quoted)
    file(READ "${source_dir}/${document}" quoting)
    file(READ "${consumer_dir}/${quoted}" text)
    string(FIND "${quoting}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${document} no longer quotes tests/consumer/${quoted} verbatim")
    endif()
endforeach()
message(STATUS "consumers agree:\n${cpp_output}")
