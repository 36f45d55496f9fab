# Compiler rules shared by every target the project builds itself. Each target
# links the INTERFACE target pexlan_sports_build_rules:
#
#     target_link_libraries(<target> PRIVATE pexlan_sports_build_rules)
#
# The installed library links it only inside the build tree, so the rules are
# never passed on to the library's users.

add_library(pexlan_sports_build_rules INTERFACE)

set(pexlan_sports_gnu_like "$<OR:$<COMPILE_LANG_AND_ID:C,GNU,Clang,AppleClang>,\
$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>>")
set(pexlan_sports_msvc "$<OR:$<COMPILE_LANG_AND_ID:C,MSVC>,$<COMPILE_LANG_AND_ID:CXX,MSVC>>")
set(pexlan_sports_werror "$<BOOL:${PEXLAN_SPORTS_WERROR}>")

target_compile_options(pexlan_sports_build_rules INTERFACE
    "$<${pexlan_sports_gnu_like}:-Wall;-Wextra;-Wpedantic>"
    "$<$<AND:${pexlan_sports_gnu_like},${pexlan_sports_werror}>:-Werror>"
    "$<${pexlan_sports_msvc}:/W4>"
    "$<$<AND:${pexlan_sports_msvc},${pexlan_sports_werror}>:/WX>"
    # Results must be bit-identical across compilers and optimisation levels:
    # never fuse a multiply and an add into one rounding.
    "$<${pexlan_sports_gnu_like}:-ffp-contract=off>"
    "$<${pexlan_sports_msvc}:/fp:precise>")

# What each of the project's installed libraries shares: its headers in
# include/, a C++11 interface built as C++17, only the API its export macro
# marks exported, and the project's version as its soname. `macro_prefix`
# names the export macro's switches, <prefix>_BUILDING while the library is
# built and <prefix>_STATIC for a static library's users.
function(pexlan_sports_public_library target macro_prefix)
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    target_compile_features(${target} PUBLIC cxx_std_11 PRIVATE cxx_std_17)
    target_compile_definitions(${target} PRIVATE ${macro_prefix}_BUILDING)
    if(NOT BUILD_SHARED_LIBS)
        target_compile_definitions(${target} PUBLIC ${macro_prefix}_STATIC)
    endif()
    # All in one folder, where the Python package and the tests' runtime
    # search look for them.
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
        ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:pexlan_sports_build_rules>)
endfunction()

# -fno-math-errno lets sqrt be a single instruction. It changes no value, only
# whether errno is set, which the library never reads.
function(pexlan_sports_math_calls target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -fno-math-errno)
    endif()
endfunction()

# Keeps the per-sample code scalar. The straight-line vectoriser packs the
# three axes of the previous samples, which the last call stored one float at
# a time, into wide loads; such a load cannot take its data from the pending
# narrow stores and waits for them, which cost about a third more time per
# sample at rest with fewer instructions. Vectorising changes no value, so
# neither does leaving it out. Given at link time too, where link-time
# optimisation generates the code.
function(pexlan_sports_scalar_code target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fno-tree-slp-vectorize)
        target_link_options(${target} PRIVATE -fno-tree-slp-vectorize)
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE -fno-slp-vectorize)
        target_link_options(${target} PRIVATE -fno-slp-vectorize)
    endif()
endfunction()

# One call runs every stage, each kept in a source file of its own; link-time
# optimisation lets the compiler inline them into the call. Only for the shared
# library: a static archive of LTO objects would tie its users to this
# compiler. Floating-point options are recorded per function in LTO objects,
# so -ffp-contract=off still holds.
include(CheckIPOSupported)
check_ipo_supported(RESULT pexlan_sports_ipo_supported LANGUAGES CXX)
function(pexlan_sports_inline_stages target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" AND pexlan_sports_ipo_supported)
        set_target_properties(${target} PROPERTIES
            INTERPROCEDURAL_OPTIMIZATION_RELEASE ON
            INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON
            INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL ON)
    endif()
endfunction()
