# Builds the Python wheel from a copy of the checkout as a user would, offline
# with the system's setuptools and wheel (pip wheel --no-build-isolation),
# installs it into a fresh virtual environment and runs the README's Python
# example there: it must load the library inside the wheel and print the same
# events as the package straight from this build.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DPYTHON=... -DBUILT_LIBRARY=... -P run_wheel.cmake
cmake_minimum_required(VERSION 3.16)

include("${CMAKE_CURRENT_LIST_DIR}/../run_checked.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
# A copy, so that the build leaves nothing behind in the checkout.
set(checkout "${WORK_DIR}/checkout")
foreach(part CMakeLists.txt LICENSE cmake include src python)
    file(COPY "${SOURCE_DIR}/${part}" DESTINATION "${checkout}" PATTERN __pycache__ EXCLUDE)
endforeach()
file(REMOVE_RECURSE "${checkout}/python/build")

unset(ENV{PEXLAN_SPORTS_LIBRARY})
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{PYTHONPATH})
set(ENV{PIP_NO_INDEX} 1)
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
run_checked(ignored "${PYTHON}" -m pip wheel --no-build-isolation --no-deps
    --wheel-dir "${WORK_DIR}/wheels" "${checkout}/python")
file(GLOB wheels "${WORK_DIR}/wheels/pexlan_sports-*.whl")

set(venv "${WORK_DIR}/venv")
run_checked(ignored "${PYTHON}" -m venv "${venv}")
run_checked(ignored "${venv}/bin/python" -m pip install --no-deps ${wheels})
file(REMOVE_RECURSE "${checkout}")  # only the installed copy is left to find

set(example "${SOURCE_DIR}/tests/consumer/consumer.py")
execute_process(COMMAND "${venv}/bin/python" "${example}"
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE installed_output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the example fails in the virtual environment:\n${errors}")
endif()
execute_process(COMMAND "${venv}/bin/python" -c
    "print(__import__('pexlan_sports').library_path(), end='')"
    WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_VARIABLE library_path)
string(FIND "${library_path}" "${venv}/" at)
if(NOT at EQUAL 0)
    message(FATAL_ERROR "the installed package loaded ${library_path}, not its own copy")
endif()

# The input and recording libraries travel in the wheel too.
run_checked(grid "${venv}/bin/python" -c
    "print(list(__import__('pexlan_sports').resample([0, 20000], [0, 0, 1, 2, 0, 1]).t_us))")
if(NOT grid STREQUAL "[0, 10000, 20000]\n")
    message(FATAL_ERROR "the wheel's resampler gave ${grid}")
endif()
set(recording "${SOURCE_DIR}/tests/data/phone_logs/android_phyphox.csv")
run_checked(events "${venv}/bin/python" -c
    "print(*__import__('pexlan_sports').recording_events('${recording}', resample_hz=100, axes='android').action_name)")
if(NOT events STREQUAL "side+ thrust lift+ repeat\n")
    message(FATAL_ERROR "the wheel's recording_events gave ${events}")
endif()

set(ENV{PYTHONPATH} "${SOURCE_DIR}/python")
set(ENV{PEXLAN_SPORTS_LIBRARY} "${BUILT_LIBRARY}")
run_checked(built_output "${PYTHON}" "${example}")
if(NOT installed_output MATCHES "sample [0-9]+: side[+-]\n"
        OR NOT installed_output STREQUAL built_output)
    message(FATAL_ERROR
        "the installed wheel printed\n${installed_output}\nthe build\n${built_output}")
endif()
message(STATUS "${wheels} in a fresh virtual environment:\n${installed_output}")
