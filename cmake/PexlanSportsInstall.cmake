# Install rules, the CMake package, the pkg-config file and the CPack setup.
#
# Everything is installed relative to the prefix, so one build can be
# installed anywhere with `cmake --install <build> --prefix <dir>`; the CMake
# package and the pkg-config file locate the prefix from their own position.
# Command-line tools install themselves from their own CMakeLists.txt with
# install(TARGETS <tool> RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}).
include(CMakePackageConfigHelpers)

option(PEXLAN_SPORTS_INSTALL "Generate the install rules" ${PEXLAN_SPORTS_TOP_LEVEL})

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

if(NOT PEXLAN_SPORTS_INSTALL)
    return()
endif()

set(PEXLAN_SPORTS_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/PexlanSports" CACHE STRING
    "Where the CMake package goes, relative to the prefix")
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
    INSTALL_DESTINATION ${PEXLAN_SPORTS_INSTALL_CMAKEDIR})
# A new minor version only adds; a new major version may break hosts.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/PexlanSportsConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/PexlanSportsConfig.cmake"
    "${PROJECT_BINARY_DIR}/PexlanSportsConfigVersion.cmake"
    DESTINATION ${PEXLAN_SPORTS_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own directory, so that
# the file stays right whatever prefix the tree is installed to.
pexlan_sports_install_path_between(PEXLAN_SPORTS_PC_TO_PREFIX
    "${PEXLAN_SPORTS_INSTALL_PKGCONFIGDIR}" "")
if(BUILD_SHARED_LIBS)
    set(PEXLAN_SPORTS_PC_CFLAGS "")
else()
    set(PEXLAN_SPORTS_PC_CFLAGS " -DPEXLAN_SPORTS_STATIC")
endif()
configure_file(cmake/pexlan_sports.pc.in "${PROJECT_BINARY_DIR}/pexlan_sports.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/pexlan_sports.pc"
    DESTINATION ${PEXLAN_SPORTS_INSTALL_PKGCONFIGDIR})

if(PEXLAN_SPORTS_TOP_LEVEL)
    set(CPACK_PACKAGE_NAME pexlan-sports)
    set(CPACK_PACKAGE_VENDOR "pexlan_sports developers")
    set(CPACK_PACKAGE_CONTACT "pexlan_sports developers")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3)
    # Lets the package manager run ldconfig and record the library's soname.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    find_program(PEXLAN_SPORTS_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(PEXLAN_SPORTS_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
    endif()
    include(CPack)
endif()
