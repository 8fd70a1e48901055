# Run with -P: CC, INCLUDE_DIR and SOURCE set. The clean variant of SOURCE must compile without
# warnings, and every misuse variant must draw a format warning from the public header's
# attributes.
cmake_minimum_required(VERSION 3.25)
foreach(misuse 0 1 2 3)
    execute_process(
        COMMAND ${CC} -std=c11 -fsyntax-only -Wall -Wextra -Wformat=2 -I${INCLUDE_DIR}
                -DORV_MISUSE=${misuse} ${SOURCE}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(misuse EQUAL 0)
        if(NOT result EQUAL 0 OR NOT output STREQUAL "")
            message(FATAL_ERROR "the clean calls do not compile cleanly:\n${output}")
        endif()
    elseif(NOT output MATCHES "-Wformat")
        message(FATAL_ERROR "misuse ${misuse} drew no format warning:\n${output}")
    endif()
endforeach()
message(STATUS "format attributes checked")
