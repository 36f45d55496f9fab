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
