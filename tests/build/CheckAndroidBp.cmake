# Checks that Android.bp builds the library the way the CMake build does.
#
#   cmake -DANDROID_BP=<Android.bp> -DSOURCES_FILE=<file> -P CheckAndroidBp.cmake
#
# SOURCES_FILE holds the compiled sources of the CMake library target, one path per line,
# relative to the repository root. Fails, naming each difference, when the srcs of the
# liborvaudiocoreutils module are not exactly those files, or when the module is not a vendor
# shared library that exports include/ and links the platform's log, utility and property
# libraries.
cmake_minimum_required(VERSION 3.25)

foreach(var ANDROID_BP SOURCES_FILE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "CheckAndroidBp: -D${var}=... is missing")
    endif()
endforeach()

file(READ ${ANDROID_BP} bp)
# Blueprint comments: // to the end of the line, and /* ... */. No string in the file holds
# either, so dropping them before parsing is safe.
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" bp "${bp}")
string(REGEX REPLACE "//[^\n]*" "" bp "${bp}")

# The module: from "cc_library_shared {" to the first "}" at the start of a line.
string(REGEX MATCHALL "cc_library_shared[ \t\n]*{[^}]*name:[ \t\n]*\"liborvaudiocoreutils\"[^}]*\n}"
    modules "${bp}")
list(LENGTH modules module_count)
if(NOT module_count EQUAL 1)
    message(FATAL_ERROR "CheckAndroidBp: expected one cc_library_shared named "
        "liborvaudiocoreutils in ${ANDROID_BP}, found ${module_count}")
endif()
set(module "${modules}")

# The strings of a list property "<name>: [ ... ]" of the module, into <out>.
function(bp_list name out)
    if(NOT module MATCHES "[ \t\n]${name}:[ \t\n]*\\[([^]]*)\\]")
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    string(REGEX MATCHALL "\"[^\"]*\"" quoted "${CMAKE_MATCH_1}")
    set(items "")
    foreach(item ${quoted})
        string(REGEX REPLACE "^\"(.*)\"$" "\\1" item "${item}")
        list(APPEND items "${item}")
    endforeach()
    set(${out} "${items}" PARENT_SCOPE)
endfunction()

set(problems "")

bp_list(srcs bp_sources)
file(STRINGS ${SOURCES_FILE} cmake_sources)
list(REMOVE_DUPLICATES bp_sources)
foreach(source ${cmake_sources})
    if(NOT source IN_LIST bp_sources)
        list(APPEND problems "in the CMake target, not in Android.bp: ${source}")
    endif()
endforeach()
foreach(source ${bp_sources})
    if(NOT source IN_LIST cmake_sources)
        list(APPEND problems "in Android.bp, not in the CMake target: ${source}")
    endif()
    if(source MATCHES "^src/platform/")
        list(APPEND problems "Android.bp builds a host stand-in: ${source}")
    endif()
endforeach()
if(bp_sources STREQUAL "")
    list(APPEND problems "Android.bp has no srcs")
endif()

if(NOT module MATCHES "[ \t\n]vendor:[ \t\n]*true")
    list(APPEND problems "Android.bp: the module is not vendor: true")
endif()
bp_list(export_include_dirs exported)
if(NOT "include" IN_LIST exported)
    list(APPEND problems "Android.bp: export_include_dirs lacks \"include\"")
endif()
bp_list(shared_libs libraries)
foreach(library liblog libutils libcutils)
    if(NOT library IN_LIST libraries)
        list(APPEND problems "Android.bp: shared_libs lacks ${library}")
    endif()
endforeach()
bp_list(cflags flags)
foreach(flag -Wall -Wextra -Werror -fvisibility=hidden)
    if(NOT flag IN_LIST flags)
        list(APPEND problems "Android.bp: cflags lack ${flag}")
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Android.bp is out of step with the CMake build:\n  ${text}")
endif()
list(LENGTH cmake_sources count)
message(STATUS "Android.bp builds the same ${count} sources as the CMake target")
