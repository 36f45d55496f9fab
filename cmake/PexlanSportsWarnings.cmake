# Compiler options shared by every target the project builds itself.
option(PEXLAN_SPORTS_WERROR "Treat compiler warnings as errors" OFF)

function(pexlan_sports_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
        if(PEXLAN_SPORTS_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    elseif(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${PEXLAN_SPORTS_WERROR}>:/WX>)
    endif()
endfunction()

# Results must be bit-identical across compilers and optimisation levels:
# never fuse a multiply and an add into one rounding.
function(pexlan_sports_strict_float target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -ffp-contract=off)
    elseif(MSVC)
        target_compile_options(${target} PRIVATE /fp:precise)
    endif()
endfunction()

# -fno-math-errno lets sqrt be a single instruction. It changes no value, only
# whether errno is set, which the library never reads.
function(pexlan_sports_math_calls target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -fno-math-errno)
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
    if(BUILD_SHARED_LIBS AND pexlan_sports_ipo_supported)
        set_target_properties(${target} PROPERTIES
            INTERPROCEDURAL_OPTIMIZATION_RELEASE ON
            INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON
            INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL ON)
    endif()
endfunction()
