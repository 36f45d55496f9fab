# Install rules, the CMake package, the pkg-config files and the Debian packages.
#
# Everything is installed relative to the prefix, so one build can be
# installed anywhere with `cmake --install <build> --prefix <dir>`; the CMake
# package and the pkg-config files locate the prefix from their own position.
#
# Each file belongs to one install component, so that a part can be installed
# alone (`cmake --install <build> --component tools`) and each Debian package
# holds one component:
#   runtime      the shared libraries, under their sonames
#   development  headers, link-time names, static libraries, the CMake and
#                pkg-config packages and the licence they name
#   tools        the commands and their man pages, and the browser page that
#                pexlan-live serves to phones (when the page is built)
#   python       the Python package
# Libraries install through pexlan_sports_install_library(), commands through
# pexlan_sports_install_command(), which put every file in its component.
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

# Whether the library directory is one the toolchain searches by itself, as
# it does /usr/lib/<multiarch> (the prefix /usr, which the Debian packages
# use), and so does the loader. There nothing needs a runtime path, as
# Debian's policy wants.
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}"
    pexlan_sports_libdir_index)
if(pexlan_sports_libdir_index EQUAL -1)
    set(PEXLAN_SPORTS_LIBDIR_SEARCHED OFF)
else()
    set(PEXLAN_SPORTS_LIBDIR_SEARCHED ON)
endif()

# Elsewhere, installed tools find the installed libraries relative to their
# own place, so an install under any prefix (/opt/..., ~/.local) runs without
# LD_LIBRARY_PATH. Left to the parent project when embedded.
if(PEXLAN_SPORTS_TOP_LEVEL AND NOT DEFINED CMAKE_INSTALL_RPATH AND NOT PEXLAN_SPORTS_LIBDIR_SEARCHED)
    pexlan_sports_install_path_between(pexlan_sports_bin_to_lib
        "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_LIBDIR}")
    if(APPLE)
        set(CMAKE_INSTALL_RPATH "@loader_path/${pexlan_sports_bin_to_lib}")
    else()
        set(CMAKE_INSTALL_RPATH "$ORIGIN/${pexlan_sports_bin_to_lib}")
    endif()
endif()

# Makes the Debian packages (the target deb, where there is one) build TARGET
# first: it installs what TARGET makes.
function(pexlan_sports_packages_need target)
    if(TARGET deb)
        add_dependencies(deb ${target})
    endif()
endfunction()

# Installs one of the project's libraries: the shared library under its
# soname in the runtime component; its link-time name, a static library and
# the given headers in the development component; the target in the CMake
# package. Installed where the loader does not look, a library still finds
# the project's other libraries beside it.
# pexlan_sports_install_library(<library target> <header>...)
function(pexlan_sports_install_library target)
    if(NOT PEXLAN_SPORTS_INSTALL)
        return()
    endif()
    install(TARGETS ${target} EXPORT PexlanSportsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
            NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
    if(PEXLAN_SPORTS_LIBDIR_SEARCHED OR APPLE OR WIN32)
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "")
    else()
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
    pexlan_sports_packages_need(${target})
endfunction()

# Installs a command with its man page, made by help2man from its --help, in
# the tools component.
# pexlan_sports_install_command(<command target> <one-line summary>)
function(pexlan_sports_install_command tool summary)
    if(NOT PEXLAN_SPORTS_INSTALL)
        return()
    endif()
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    pexlan_sports_packages_need(${tool})
    if(CMAKE_CROSSCOMPILING)  # help2man runs the command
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
    install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
    pexlan_sports_packages_need(${tool}_man_page)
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
        DESTINATION ${PEXLAN_SPORTS_INSTALL_PKGCONFIGDIR} COMPONENT development)
endfunction()

# Where the browser page is installed, relative to the prefix: pexlan-live
# serves it from there unless told --site, so it is known without the
# install rules too.
set(PEXLAN_SPORTS_INSTALL_SITEDIR "${CMAKE_INSTALL_DATADIR}/pexlan-sports/site")

if(NOT PEXLAN_SPORTS_INSTALL)
    return()
endif()

set(PEXLAN_SPORTS_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/PexlanSports" CACHE STRING
    "Where the CMake package goes, relative to the prefix")
# Named after the project's Debian source package. The CMake package names the
# licence here, so it belongs to the development component.
set(PEXLAN_SPORTS_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/pexlan-sports")
set(PEXLAN_SPORTS_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig" CACHE STRING
    "Where pexlan_sports.pc goes, relative to the prefix")
# Debian's python3 searches /usr/lib/python3/dist-packages, so with the prefix
# /usr (as in the Debian packages) the package is importable right away; for
# any other prefix add <prefix>/lib/python3/dist-packages to PYTHONPATH. The
# Python package itself is installed by python/CMakeLists.txt.
set(PEXLAN_SPORTS_INSTALL_PYTHONDIR "lib/python3/dist-packages" CACHE STRING
    "Where the Python package goes, relative to the prefix")

# The licence, in the machine-readable format Debian reads; the Debian
# packages, the CMake package and the pkg-config files name it.
# The terms: LICENSE without its title and copyright line, one space in front
# of each line, a dot on each empty one.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" pexlan_sports_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" pexlan_sports_copyright "${pexlan_sports_license}")
set(PEXLAN_SPORTS_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright [^\n]*\n\n" "" pexlan_sports_license "${pexlan_sports_license}")
string(STRIP "${pexlan_sports_license}" pexlan_sports_license)
string(REPLACE "\n\n" "\n.\n" pexlan_sports_license "${pexlan_sports_license}")
string(REPLACE "\n" "\n " PEXLAN_SPORTS_LICENSE_TEXT "\n${pexlan_sports_license}")
# The one file of another project that is installed: the browser page's QR
# code generator, from npm, under the same licence.
set(PEXLAN_SPORTS_COPYRIGHT_BUNDLED "")
if(PEXLAN_SPORTS_BUILD_WEB)
    string(CONCAT PEXLAN_SPORTS_COPYRIGHT_BUNDLED
        "Files: web/node_modules/qrcode-generator/*\n"
        "Copyright: 2009 Kazuhiko Arase\n"
        "License: Expat\n"
        "Comment: The browser page bundles it as qrcode-generator.js.\n\n")
endif()
configure_file(cmake/copyright.in "${PROJECT_BINARY_DIR}/copyright" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/copyright" DESTINATION ${PEXLAN_SPORTS_INSTALL_DOCDIR}
    COMPONENT development)

if(PEXLAN_SPORTS_TOP_LEVEL)
    include(PexlanSportsDebian)
endif()

pexlan_sports_install_library(pexlan_sports
    ${PROJECT_SOURCE_DIR}/include/pexlan_sports.h ${PROJECT_SOURCE_DIR}/include/pexlan_sports_c.h)

install(EXPORT PexlanSportsTargets
    NAMESPACE PexlanSports::
    FILE PexlanSportsTargets.cmake
    DESTINATION ${PEXLAN_SPORTS_INSTALL_CMAKEDIR}
    COMPONENT development)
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
    DESTINATION ${PEXLAN_SPORTS_INSTALL_CMAKEDIR}
    COMPONENT development)

pexlan_sports_install_pkg_config(pexlan_sports ${PROJECT_SOURCE_DIR}/cmake/pexlan_sports.pc.in
    PEXLAN_SPORTS)
