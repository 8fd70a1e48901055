# The parts beside the library: the test suite, the demo, the orvpcm tool and the benchmarks.
#
# ORV_BUILD_<PART> is ON, OFF or AUTO. AUTO (the default at top level for the tests and the tool)
# builds a part when what it needs is installed, and otherwise skips it and says so, with the
# command that installs what it needs; ON builds it and fails when something is missing. Below
# this file ORV_BUILD_<PART> reads ON or OFF.

function(orv_part_option part default description)
    set(ORV_BUILD_${part} ${default} CACHE STRING "${description}: ON, OFF or AUTO")
    set_property(CACHE ORV_BUILD_${part} PROPERTY STRINGS ON OFF AUTO)
endfunction()

if(PROJECT_IS_TOP_LEVEL)
    set(orv_auto AUTO)
else()
    set(orv_auto OFF)
endif()
orv_part_option(TESTS ${orv_auto} "Build the test suite (GoogleTest)")
orv_part_option(EXAMPLES ${PROJECT_IS_TOP_LEVEL} "Build the demo and the C HAL example")
orv_part_option(TOOLS ${orv_auto}
    "Build the orvpcm companion tool (libsndfile, FFTW, cairo, libpng, libsoxr, CLI11)")
orv_part_option(BENCH OFF "Build the benchmarks (Google Benchmark)")

set(ORV_SKIPPED_PARTS "")

# orv_resolve_part(<part> <what> <needs> <deps group> <found>): turns AUTO into ON or OFF.
macro(orv_resolve_part part what needs group found)
    string(TOUPPER "${ORV_BUILD_${part}}" orv_value)
    if(orv_value STREQUAL "AUTO")
        if(${found})
            set(ORV_BUILD_${part} ON)
        else()
            set(ORV_BUILD_${part} OFF)
            list(APPEND ORV_SKIPPED_PARTS
                "${what} (needs ${needs}): tools/install-deps.sh ${group}, then -DORV_BUILD_${part}=ON")
        endif()
    elseif(ORV_BUILD_${part})
        set(ORV_BUILD_${part} ON)
    else()
        set(ORV_BUILD_${part} OFF)
    endif()
endmacro()

# The tests run against a dump root, never the real /data: AUTO skips them without one, and ON
# without one fails here rather than in the middle of the build.
string(TOUPPER "${ORV_BUILD_TESTS}" orv_value)
if(orv_value STREQUAL "AUTO")
    if(ORV_FS_ROOT STREQUAL "")
        set(ORV_BUILD_TESTS OFF)
        list(APPEND ORV_SKIPPED_PARTS "the test suite (needs a dump root, as it must not touch \
the real /data): -DORV_FS_ROOT=<dir>, e.g. -DORV_FS_ROOT=\"\$PWD/build/x/fsroot\"")
    else()
        find_package(GTest QUIET)
        orv_resolve_part(TESTS "the test suite" "GoogleTest" build GTest_FOUND)
    endif()
else()
    orv_resolve_part(TESTS "the test suite" "GoogleTest" build TRUE)
    if(ORV_BUILD_TESTS AND ORV_FS_ROOT STREQUAL "")
        message(FATAL_ERROR "ORV_BUILD_TESTS=ON needs a dump root, as the tests must not touch "
            "the real /data: add -DORV_FS_ROOT=<dir>, e.g. -DORV_FS_ROOT=\"\$PWD/build/x/fsroot\"")
    endif()
endif()

# What orvpcm needs: these pkg-config modules and CLI11. tools/orvpcm/CMakeLists.txt links the
# same list, so AUTO finds exactly what the tool's build asks for.
set(ORVPCM_PKG_MODULES sndfile fftw3f cairo libpng soxr)
set(ORVPCM_NEEDS "libsndfile, FFTW, cairo, libpng, libsoxr and CLI11")
string(TOUPPER "${ORV_BUILD_TOOLS}" orv_value)
set(orv_tool_deps_found FALSE)
if(orv_value STREQUAL "AUTO")
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
        pkg_check_modules(ORV_TOOL_DEPS QUIET ${ORVPCM_PKG_MODULES})
    endif()
    find_package(CLI11 CONFIG QUIET)
    if(ORV_TOOL_DEPS_FOUND AND CLI11_FOUND)
        set(orv_tool_deps_found TRUE)
    endif()
endif()
orv_resolve_part(TOOLS "orvpcm" "${ORVPCM_NEEDS}" tools orv_tool_deps_found)

orv_resolve_part(EXAMPLES "the examples" "nothing more" build TRUE)

string(TOUPPER "${ORV_BUILD_BENCH}" orv_value)
if(orv_value STREQUAL "AUTO")
    find_package(benchmark QUIET)
endif()
orv_resolve_part(BENCH "the benchmarks" "Google Benchmark" bench benchmark_FOUND)
# Off by default: one line says how to turn them on, and what to install first when Google
# Benchmark is missing.
set(ORV_PART_NOTES "")
if(NOT ORV_BUILD_BENCH AND NOT orv_value STREQUAL "AUTO")
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        list(APPEND ORV_PART_NOTES "the benchmarks are off unless asked for: -DORV_BUILD_BENCH=ON")
    else()
        list(APPEND ORV_SKIPPED_PARTS "the benchmarks (off unless asked for, need Google \
Benchmark): tools/install-deps.sh bench, then -DORV_BUILD_BENCH=ON")
    endif()
endif()

# One line of what is built, and one a skipped part, at the end of the configure output.
function(orv_report_parts)
    set(built "the library (platform ${ORV_PLATFORM}")
    if(ORV_FS_ROOT STREQUAL "")
        string(APPEND built ", device paths)")
    else()
        string(APPEND built ", dump root ${ORV_FS_ROOT})")
    endif()
    foreach(part TESTS EXAMPLES TOOLS BENCH)
        if(ORV_BUILD_${part})
            string(TOLOWER "${part}" name)
            string(APPEND built ", ${name}")
        endif()
    endforeach()
    message(STATUS "orvaudiocoreutils ${PROJECT_VERSION}: building ${built}")
    foreach(skipped IN LISTS ORV_SKIPPED_PARTS)
        message(STATUS "orvaudiocoreutils: skipped ${skipped}")
    endforeach()
    foreach(note IN LISTS ORV_PART_NOTES)
        message(STATUS "orvaudiocoreutils: ${note}")
    endforeach()
endfunction()
