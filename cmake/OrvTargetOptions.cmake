# Warnings and sanitizers are set per target, never as global flags; ORV_WERROR makes the
# warnings errors.
function(orv_target_options target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wformat=2)
    if(ORV_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(ORV_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${ORV_SANITIZE}
            -fno-omit-frame-pointer -fno-sanitize-recover=all)
        target_link_options(${target} PRIVATE -fsanitize=${ORV_SANITIZE})
    endif()
endfunction()
