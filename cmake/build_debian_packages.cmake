# Builds the Debian packages from a build tree's install components, doing for
# each what Debian's helpers do:
# - installs its component into debian/<package>, as dh_auto_install would;
# - strips the ELF files and gives files and folders Debian's modes (dh_strip,
#   dh_fixperms);
# - puts the copyright file and the changelog in the package's documentation
#   folder (dh_installdocs, dh_installchangelogs);
# - declares the runtime package's libraries in its shlibs file, which the
#   other packages' dependencies come from, and lets dpkg's ldconfig trigger
#   run ldconfig (dh_makeshlibs); adds debian/<package>.postinst and .prerm
#   (the Python package's byte-compiling, as dh_python3 adds it);
# - finds the ELF files' dependencies with dpkg-shlibdeps, lists the files'
#   checksums (dh_md5sums), writes the control file with dpkg-gencontrol and
#   builds the package with dpkg-deb.
# Run by the target deb (cmake/PexlanSportsDebian.cmake writes the settings):
# cmake -DSETTINGS=<build>/debian/settings.cmake [-DCONFIG=<config>] -P build_debian_packages.cmake
cmake_minimum_required(VERSION 3.16)

include("${SETTINGS}")
set(debian "${BUILD_DIR}/debian")

# Runs a command in the build tree; stops with its output when it fails, and
# otherwise stores its standard output and shows what it warned of.
function(run output_variable)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${BUILD_DIR}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${status}): ${command}\n${output}${errors}")
    endif()
    if(errors)
        message("${errors}")
    endif()
    set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

function(find_tool variable name debian_package)
    find_program(${variable} ${name})
    if(NOT ${variable})
        message(FATAL_ERROR "Building the Debian packages needs ${name} "
            "(Debian package ${debian_package})")
    endif()
endfunction()

# The files under a package's root, relative to it, its control folder left out.
function(package_files output_variable root)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
    list(FILTER files EXCLUDE REGEX "^DEBIAN/")
    set(${output_variable} "${files}" PARENT_SCOPE)
endfunction()

function(is_elf output_variable file)
    set(elf OFF)
    if(NOT IS_SYMLINK "${file}")
        file(READ "${file}" magic LIMIT 4 HEX)
        if(magic STREQUAL "7f454c46")
            set(elf ON)
        endif()
    endif()
    set(${output_variable} ${elf} PARENT_SCOPE)
endfunction()

# Installs the component into the package's root.
function(install_component component package root)
    set(config_args)
    if(CONFIG)
        set(config_args --config "${CONFIG}")
    endif()
    file(REMOVE_RECURSE "${root}")
    run(ignored "${CMAKE_COMMAND}" -E env "DESTDIR=${root}"
        "${CMAKE_COMMAND}" --install "${BUILD_DIR}" ${config_args} --component ${component})
    package_files(files "${root}")
    if(NOT files)
        message(FATAL_ERROR "The install component ${component} is empty, so ${package} would "
            "be: the runtime and python components need BUILD_SHARED_LIBS=ON, the tools "
            "component CLI11 (Debian package libcli11-dev).")
    endif()
endfunction()

# Every command comes with its man page, and the tools package's description
# names exactly the commands it holds.
function(check_commands root)
    file(GLOB commands RELATIVE "${root}/usr/bin" "${root}/usr/bin/*")
    foreach(command IN LISTS commands)
        if(NOT EXISTS "${root}/usr/share/man/man1/${command}.1.gz")
            message(FATAL_ERROR "${command} has no man page: help2man was not found when "
                "this tree was configured (Debian package help2man)")
        endif()
    endforeach()
    file(READ "${debian}/control" control)
    string(REGEX MATCH "\nPackage: ${TOOLS_PACKAGE}\n.*" stanza "${control}")
    string(REGEX REPLACE "\n\n.*" "" stanza "${stanza}")
    string(REGEX MATCHALL "pexlan-[a-z]+" described "${stanza}")
    list(REMOVE_ITEM described pexlan-sports)
    list(REMOVE_DUPLICATES described)
    list(SORT described)
    list(SORT commands)
    if(NOT described STREQUAL commands)
        message(FATAL_ERROR "The description of ${TOOLS_PACKAGE} in cmake/debian/control.in "
            "names the commands ${described}, but the package holds ${commands} "
            "(pexlan-live needs SDL2: Debian package libsdl2-dev)")
    endif()
endfunction()

# Strips the ELF files as dh_strip does, and gives Debian's modes: folders
# 0755, files 0644, programs 0755, shared libraries 0644. Returns the ELF files.
function(strip_and_fix_modes output_variable root)
    run(ignored chmod -R u=rwX,go=rX "${root}")
    package_files(files "${root}")
    set(elf_files)
    foreach(file IN LISTS files)
        is_elf(elf "${root}/${file}")
        if(NOT elf)
            continue()
        endif()
        list(APPEND elf_files "${root}/${file}")
        if(file MATCHES "\\.so(\\.[0-9]+)*$")
            run(ignored "${STRIP}" --remove-section=.comment --remove-section=.note
                --strip-unneeded "${root}/${file}")
            run(ignored chmod 0644 "${root}/${file}")
        else()
            run(ignored "${STRIP}" --remove-section=.comment --remove-section=.note
                "${root}/${file}")
        endif()
    endforeach()
    set(${output_variable} "${elf_files}" PARENT_SCOPE)
endfunction()

# Puts the copyright file and the changelog where Debian wants them. Another
# copy of the copyright file that the package holds (the one the CMake
# package names) becomes a link to it.
function(install_documents package root)
    set(docdir "usr/share/doc/${package}")
    file(INSTALL "${COPYRIGHT}" "${debian}/changelog.gz" DESTINATION "${root}/${docdir}"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE
        MESSAGE_NEVER)
    file(MD5 "${COPYRIGHT}" copyright_sum)
    package_files(files "${root}")
    foreach(file IN LISTS files)
        if(NOT file STREQUAL "${docdir}/copyright" AND NOT IS_SYMLINK "${root}/${file}")
            file(MD5 "${root}/${file}" sum)
            if(sum STREQUAL copyright_sum)
                get_filename_component(folder "${file}" DIRECTORY)
                file(RELATIVE_PATH target "/${folder}" "/${docdir}/copyright")
                file(REMOVE "${root}/${file}")
                file(CREATE_LINK "${target}" "${root}/${file}" SYMBOLIC)
            endif()
        endif()
    endforeach()
endfunction()

# The shlibs file: each library's soname, and the package version that has
# everything a program linked against this version may use (a minor version
# only adds).
function(declare_libraries package root elf_files)
    set(shlibs "")
    foreach(file IN LISTS elf_files)
        run(headers "${OBJDUMP}" -p "${file}")
        if(headers MATCHES "\n +SONAME +([^\n ]+)\\.so\\.([^\n ]+)\n")
            string(APPEND shlibs "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${package} (>= ${SHLIBS_VERSION})\n")
        endif()
    endforeach()
    file(WRITE "${root}/DEBIAN/shlibs" "${shlibs}")
    file(WRITE "${root}/DEBIAN/triggers" "activate-noawait ldconfig\n")
endfunction()

function(install_maintainer_scripts package root)
    foreach(script postinst prerm)
        if(EXISTS "${debian}/${package}.${script}")
            file(INSTALL "${debian}/${package}.${script}" DESTINATION "${root}/DEBIAN"
                RENAME ${script} MESSAGE_NEVER
                FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE)
        endif()
    endforeach()
endfunction()

function(write_md5sums root)
    package_files(files "${root}")
    set(sums "")
    foreach(file IN LISTS files)
        if(NOT IS_SYMLINK "${root}/${file}")
            file(MD5 "${root}/${file}" sum)
            string(APPEND sums "${sum}  ${file}\n")
        endif()
    endforeach()
    file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
endfunction()

if(NOT INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "The Debian packages install under /usr, where Debian looks for "
        "libraries (/usr/lib/<multiarch>): build them from a tree configured with "
        "-DCMAKE_INSTALL_PREFIX=/usr (this one has ${INSTALL_PREFIX})")
endif()
find_tool(dpkg_shlibdeps dpkg-shlibdeps dpkg-dev)
find_tool(dpkg_gencontrol dpkg-gencontrol dpkg-dev)
find_tool(dpkg_deb dpkg-deb dpkg)
find_tool(gzip gzip gzip)

file(GLOB old_outputs "${debian}/files" "${debian}/*.substvars")
foreach(old IN LISTS old_outputs)
    file(REMOVE "${old}")
endforeach()
execute_process(COMMAND "${gzip}" -9nc "${debian}/changelog"
    OUTPUT_FILE "${debian}/changelog.gz" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed (${status}) on ${debian}/changelog")
endif()

# Everything is in place before any package is built: dpkg-shlibdeps reads
# the runtime package's shlibs file to find the others' dependencies.
set(roots)
foreach(entry IN LISTS PACKAGES)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 component)
    list(GET entry 1 package)
    set(root "${debian}/${package}")
    list(APPEND roots "${package}=${root}")
    install_component(${component} ${package} "${root}")
    if(package STREQUAL TOOLS_PACKAGE)
        check_commands("${root}")
    endif()
    strip_and_fix_modes(elf_files_${package} "${root}")
    install_documents(${package} "${root}")
    file(MAKE_DIRECTORY "${root}/DEBIAN")
    if(package STREQUAL RUNTIME_PACKAGE)
        declare_libraries(${package} "${root}" "${elf_files_${package}}")
    endif()
    install_maintainer_scripts(${package} "${root}")
endforeach()

set(built)
foreach(entry IN LISTS roots)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 package)
    list(GET entry 1 root)
    set(substvars)
    if(elf_files_${package})
        set(options)
        foreach(file IN LISTS elf_files_${package})
            list(APPEND options "-e${file}")
        endforeach()
        run(ignored "${dpkg_shlibdeps}" "-T${debian}/${package}.substvars" "-x${package}"
            ${options})
        set(substvars "-T${debian}/${package}.substvars")
    endif()
    write_md5sums("${root}")
    run(ignored "${dpkg_gencontrol}" "-p${package}" "-l${debian}/changelog"
        "-c${debian}/control" "-f${debian}/files" "-P${root}" ${substvars})
    run(output "${dpkg_deb}" --root-owner-group -Zxz --build "${root}" "${BUILD_DIR}")
    string(REGEX REPLACE ".* in '([^']+)'.*" "\\1" deb "${output}")
    list(APPEND built "${deb}")
endforeach()
string(REPLACE ";" "\n  " built "${built}")
message(STATUS "Built the Debian packages:\n  ${built}")
