# Install rules, the CMake package, the pkg-config file and the CPack setup.
#
# Everything is installed relative to the prefix, so one build can be
# installed anywhere with `cmake --install <build> --prefix <dir>`; the CMake
# package and the pkg-config file locate the prefix from their own position.
# Command-line tools install themselves from their own CMakeLists.txt with
# install(TARGETS <tool> RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}).
include(CMakePackageConfigHelpers)

# The version lives in project(), in the C header (for hosts that compare at
# compile time) and in the Python package (usable straight from the source
# tree); stop the configure step as soon as they disagree.
function(pexlan_sports_check_version_constants)
    file(STRINGS "${PROJECT_SOURCE_DIR}/include/pexlan_sports_c.h" header_lines
        REGEX "^#define PEXLAN_SPORTS_VERSION_(MAJOR|MINOR|PATCH) ")
    set(header_version "")
    foreach(line IN LISTS header_lines)
        string(REGEX REPLACE ".* ([0-9]+)$" "\\1" number "${line}")
        list(APPEND header_version ${number})
    endforeach()
    string(REPLACE ";" "." header_version "${header_version}")
    file(STRINGS "${PROJECT_SOURCE_DIR}/python/pexlan_sports/_version.py" python_line
        REGEX "^__version__ = ")
    string(REGEX REPLACE "^__version__ = \"(.*)\"$" "\\1" python_version "${python_line}")
    if(NOT header_version STREQUAL PROJECT_VERSION OR NOT python_version STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "Version mismatch: project() says ${PROJECT_VERSION}, "
            "include/pexlan_sports_c.h says ${header_version}, "
            "python/pexlan_sports/_version.py says ${python_version}. Update them together.")
    endif()
endfunction()
pexlan_sports_check_version_constants()

# The path from one install directory to another, both relative to the prefix,
# so that it holds wherever the tree is installed.
function(pexlan_sports_install_path_between output_variable from_dir to_dir)
    file(RELATIVE_PATH path "/prefix/${from_dir}" "/prefix/${to_dir}")
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    if(path STREQUAL "")
        set(path ".")
    endif()
    set(${output_variable} "${path}" PARENT_SCOPE)
endfunction()

# Installed tools find the installed library relative to their own place, so
# an install under any prefix (/opt/...) runs without LD_LIBRARY_PATH. Left to
# the parent project when embedded.
if(PEXLAN_SPORTS_TOP_LEVEL AND NOT DEFINED CMAKE_INSTALL_RPATH)
    pexlan_sports_install_path_between(pexlan_sports_bin_to_lib
        "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_LIBDIR}")
    if(APPLE)
        set(CMAKE_INSTALL_RPATH "@loader_path/${pexlan_sports_bin_to_lib}")
    else()
        set(CMAKE_INSTALL_RPATH "$ORIGIN/${pexlan_sports_bin_to_lib}")
    endif()
    # The library itself needs nothing of ours.
    set_target_properties(pexlan_sports PROPERTIES INSTALL_RPATH "")
endif()

# Installs a man page for a command, made by help2man from its --help.
# pexlan_sports_install_man_page(<command target> <one-line summary>)
function(pexlan_sports_install_man_page tool summary)
    if(NOT PEXLAN_SPORTS_INSTALL OR CMAKE_CROSSCOMPILING)
        return()
    endif()
    find_program(PEXLAN_SPORTS_HELP2MAN help2man)
    find_program(PEXLAN_SPORTS_GZIP gzip)
    if(NOT PEXLAN_SPORTS_HELP2MAN OR NOT PEXLAN_SPORTS_GZIP)
        message(STATUS "No man page for ${tool}: help2man not found (Debian package help2man)")
        return()
    endif()
    set(page "${CMAKE_CURRENT_BINARY_DIR}/${tool}.1")
    add_custom_command(OUTPUT "${page}.gz"
        COMMAND "${PEXLAN_SPORTS_HELP2MAN}" --no-info --section=1
            "--version-string=${PROJECT_VERSION}" "--name=${summary}"
            "--output=${page}" "$<TARGET_FILE:${tool}>"
        COMMAND "${PEXLAN_SPORTS_GZIP}" -9nf "${page}"
        DEPENDS ${tool}
        COMMENT "Writing the man page of ${tool}"
        VERBATIM)
    add_custom_target(${tool}_man_page ALL DEPENDS "${page}.gz")
    install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()

# Configures and installs the pkg-config file NAME.pc from TEMPLATE, which
# may use @PC_TO_PREFIX@ (the prefix is found from the .pc file's own
# directory, so that the file stays right whatever prefix the tree is
# installed to), @PC_CFLAGS@ (MACRO_PREFIX_STATIC for a static library) and
# @PC_PRIVATE_LIBS@ (what a C program linking the static library needs on
# top of the C runtime: the C++ runtime, as the toolchain names it).
function(pexlan_sports_install_pkg_config name template macro_prefix)
    pexlan_sports_install_path_between(PC_TO_PREFIX "${PEXLAN_SPORTS_INSTALL_PKGCONFIGDIR}" "")
    set(PC_CFLAGS "")
    if(NOT BUILD_SHARED_LIBS)
        set(PC_CFLAGS " -D${macro_prefix}_STATIC")
    endif()
    set(PC_PRIVATE_LIBS "")
    foreach(library IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
        if(NOT library IN_LIST CMAKE_C_IMPLICIT_LINK_LIBRARIES)
            string(APPEND PC_PRIVATE_LIBS " -l${library}")
        endif()
    endforeach()
    configure_file(${template} "${PROJECT_BINARY_DIR}/${name}.pc" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/${name}.pc"
        DESTINATION ${PEXLAN_SPORTS_INSTALL_PKGCONFIGDIR})
endfunction()

if(NOT PEXLAN_SPORTS_INSTALL)
    return()
endif()

set(PEXLAN_SPORTS_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/PexlanSports" CACHE STRING
    "Where the CMake package goes, relative to the prefix")
# Named after the Debian package, as the package manager expects.
set(PEXLAN_SPORTS_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/pexlan-sports")
set(PEXLAN_SPORTS_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig" CACHE STRING
    "Where pexlan_sports.pc goes, relative to the prefix")
# Debian's python3 searches /usr/lib/python3/dist-packages, so with the prefix
# /usr (as in the .deb) the package is importable right away; for any other
# prefix add <prefix>/lib/python3/dist-packages to PYTHONPATH. The Python
# package itself is installed by python/CMakeLists.txt.
set(PEXLAN_SPORTS_INSTALL_PYTHONDIR "lib/python3/dist-packages" CACHE STRING
    "Where the Python package goes, relative to the prefix")

install(TARGETS pexlan_sports EXPORT PexlanSportsTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/pexlan_sports.h include/pexlan_sports_c.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT PexlanSportsTargets
    NAMESPACE PexlanSports::
    FILE PexlanSportsTargets.cmake
    DESTINATION ${PEXLAN_SPORTS_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/PexlanSportsConfig.cmake.in
    "${PROJECT_BINARY_DIR}/PexlanSportsConfig.cmake"
    INSTALL_DESTINATION ${PEXLAN_SPORTS_INSTALL_CMAKEDIR}
    PATH_VARS PEXLAN_SPORTS_INSTALL_DOCDIR)
# A new minor version only adds; a new major version may break hosts.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/PexlanSportsConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/PexlanSportsConfig.cmake"
    "${PROJECT_BINARY_DIR}/PexlanSportsConfigVersion.cmake"
    DESTINATION ${PEXLAN_SPORTS_INSTALL_CMAKEDIR})

pexlan_sports_install_pkg_config(pexlan_sports ${PROJECT_SOURCE_DIR}/cmake/pexlan_sports.pc.in
    PEXLAN_SPORTS)

# The licence, in the machine-readable format Debian reads, where the package
# manager expects it; the CMake package and the pkg-config file name it too.
# The terms: LICENSE without its title and copyright line, one space in front
# of each line, a dot on each empty one.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" pexlan_sports_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" pexlan_sports_copyright "${pexlan_sports_license}")
set(PEXLAN_SPORTS_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright [^\n]*\n\n" "" pexlan_sports_license "${pexlan_sports_license}")
string(STRIP "${pexlan_sports_license}" pexlan_sports_license)
string(REPLACE "\n\n" "\n.\n" pexlan_sports_license "${pexlan_sports_license}")
string(REPLACE "\n" "\n " PEXLAN_SPORTS_LICENSE_TEXT "\n${pexlan_sports_license}")
configure_file(cmake/copyright.in "${PROJECT_BINARY_DIR}/copyright" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/copyright" DESTINATION ${PEXLAN_SPORTS_INSTALL_DOCDIR})

# Debian wants a changelog beside the copyright file, compressed.
function(pexlan_sports_install_changelog)
    find_program(PEXLAN_SPORTS_GZIP gzip)
    if(NOT PEXLAN_SPORTS_GZIP)
        return()
    endif()
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(changelog "${PROJECT_BINARY_DIR}/debian/changelog")
    file(WRITE "${changelog}"
        "pexlan-sports (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
        "  * Release ${PROJECT_VERSION}; the project's history lists the changes.\n\n"
        " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
    execute_process(COMMAND "${PEXLAN_SPORTS_GZIP}" -9nf "${changelog}")
    install(FILES "${changelog}.gz" RENAME changelog.gz DESTINATION ${PEXLAN_SPORTS_INSTALL_DOCDIR})
endfunction()

if(PEXLAN_SPORTS_TOP_LEVEL)
    set(CPACK_PACKAGE_NAME pexlan-sports)
    set(CPACK_PACKAGE_VENDOR "The pexlan_sports developers")
    # Debian wants a mail address here; a distributor sets their own.
    if(NOT DEFINED CPACK_PACKAGE_CONTACT)
        set(CPACK_PACKAGE_CONTACT "The pexlan_sports developers <pexlan-sports@example.org>")
    endif()
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
    string(CONCAT CPACK_PACKAGE_DESCRIPTION
        "A C++ shared library with a C API that turns a handheld controller's\n"
        "accelerometer samples into pitch, roll and movement events (strokes,\n"
        "thrusts, lifts, repeats). Includes the headers, the CMake and pkg-config\n"
        "packages, the Python binding and the pexlan-synth and pexlan-replay\n"
        "commands.")
    set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3)
    # Lets the package manager run ldconfig and record the library's soname.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    file(WRITE "${PROJECT_BINARY_DIR}/debian/triggers" "activate-noawait ldconfig\n")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/triggers")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    pexlan_sports_install_changelog()
    find_program(PEXLAN_SPORTS_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(PEXLAN_SPORTS_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
    endif()
    # Debian puts libraries in the multiarch directory, which GNUInstallDirs
    # chooses only for the prefix /usr; packaging any other tree would put
    # them where the package manager does not look.
    set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/PexlanSportsCPackOptions.cmake")
    file(WRITE "${CPACK_PROJECT_CONFIG_FILE}"
        "if(CPACK_GENERATOR STREQUAL \"DEB\" AND NOT \"${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr\")\n"
        "    message(FATAL_ERROR \"Build the .deb from a tree configured with \"\n"
        "        \"-DCMAKE_INSTALL_PREFIX=/usr (this one has ${CMAKE_INSTALL_PREFIX})\")\n"
        "endif()\n")
    include(CPack)
endif()
