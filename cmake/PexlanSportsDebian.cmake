# The Debian packages, one per install component, built as Debian's own
# helpers build them:
#
#     cmake -S . -B build/deb -G Ninja -DCMAKE_INSTALL_PREFIX=/usr
#     cmake --build build/deb --target deb
#
# gives build/deb/<package>_<version>_<architecture>.deb for
#   libpexlan-sports<major>  runtime      the shared libraries
#   libpexlan-sports-dev     development  headers, link-time names, CMake and pkg-config
#   pexlan-sports-tools      tools        the commands and their man pages, and
#                                         the browser page where it is built
#   python3-pexlan-sports    python       the Python package
# The target builds what the packages hold first; cmake/build_debian_packages.cmake
# does the packaging. The control fields and descriptions are in
# cmake/debian/control.in; a distributor sets their own maintainer with
# -DPEXLAN_SPORTS_DEB_MAINTAINER="Name <address>".

set(PEXLAN_SPORTS_DEB_MAINTAINER "The pexlan_sports developers <pexlan-sports@example.org>"
    CACHE STRING "Maintainer of the Debian packages, as Name <address>")

# The runtime package is named after the sonames' major version, so that a
# new major version can be installed beside the old one.
set(PEXLAN_SPORTS_DEB_RUNTIME "libpexlan-sports${PROJECT_VERSION_MAJOR}")
set(PEXLAN_SPORTS_DEB_DEVELOPMENT libpexlan-sports-dev)
set(PEXLAN_SPORTS_DEB_TOOLS pexlan-sports-tools)
set(PEXLAN_SPORTS_DEB_PYTHON python3-pexlan-sports)
set(pexlan_sports_debian "${PROJECT_BINARY_DIR}/debian")

# What every package's description says first.
string(CONCAT PEXLAN_SPORTS_DEB_ABOUT
    " pexlan_sports turns a handheld controller's accelerometer samples into\n"
    " pitch, roll and movement events for motion-controlled sports games: a\n"
    " thrust along the controller, a stroke towards one of four directions and\n"
    " a lift stroke pumped again and again. It never allocates, has no global\n"
    " state, and gives the same output bits on every build.")
# The tools package holds the browser page where this tree builds it.
set(PEXLAN_SPORTS_DEB_TOOLS_PAGE "")
if(PEXLAN_SPORTS_BUILD_WEB)
    string(CONCAT PEXLAN_SPORTS_DEB_TOOLS_PAGE "\n .\n"
        " It also holds the browser page that pexlan-live serves to phones, in\n"
        " ${CMAKE_INSTALL_PREFIX}/${PEXLAN_SPORTS_INSTALL_SITEDIR}: a live view of the phone's own motion,\n"
        " replays, a game, and the controller mode that plays on the PC.")
endif()
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/control.in" "${pexlan_sports_debian}/control"
    @ONLY)
foreach(script postinst prerm)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/python.${script}.in"
        "${pexlan_sports_debian}/${PEXLAN_SPORTS_DEB_PYTHON}.${script}" @ONLY)
endforeach()

# The changelog dpkg-gencontrol takes the version from, and the packages carry.
# Its date honours SOURCE_DATE_EPOCH, for reproducible packages.
string(TIMESTAMP pexlan_sports_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${pexlan_sports_debian}/changelog"
    "pexlan-sports (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}; the project's history lists the changes.\n\n"
    " -- ${PEXLAN_SPORTS_DEB_MAINTAINER}  ${pexlan_sports_date}\n")

file(WRITE "${pexlan_sports_debian}/settings.cmake"
    "# Written by cmake/PexlanSportsDebian.cmake for cmake/build_debian_packages.cmake.\n"
    "set(BUILD_DIR \"${PROJECT_BINARY_DIR}\")\n"
    "set(INSTALL_PREFIX \"${CMAKE_INSTALL_PREFIX}\")\n"
    "set(VERSION \"${PROJECT_VERSION}\")\n"
    "set(SHLIBS_VERSION \"${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}\")\n"
    "set(COPYRIGHT \"${PROJECT_BINARY_DIR}/copyright\")\n"
    "set(STRIP \"${CMAKE_STRIP}\")\n"
    "set(OBJDUMP \"${CMAKE_OBJDUMP}\")\n"
    "set(RUNTIME_PACKAGE ${PEXLAN_SPORTS_DEB_RUNTIME})\n"
    "set(TOOLS_PACKAGE ${PEXLAN_SPORTS_DEB_TOOLS})\n"
    "set(PYTHON_PACKAGE ${PEXLAN_SPORTS_DEB_PYTHON})\n"
    "set(PACKAGES runtime=${PEXLAN_SPORTS_DEB_RUNTIME}\n"
    "    development=${PEXLAN_SPORTS_DEB_DEVELOPMENT}\n"
    "    tools=${PEXLAN_SPORTS_DEB_TOOLS} python=${PEXLAN_SPORTS_DEB_PYTHON})\n")

add_custom_target(deb
    COMMAND "${CMAKE_COMMAND}" "-DSETTINGS=${pexlan_sports_debian}/settings.cmake"
        "-DCONFIG=$<CONFIG>" -P "${PROJECT_SOURCE_DIR}/cmake/build_debian_packages.cmake"
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    COMMENT "Building the Debian packages"
    VERBATIM)
