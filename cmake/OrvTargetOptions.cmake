# Warnings and sanitizers are set per target, never as global flags.
function(orv_target_options target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wformat=2)
    if(ORV_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${ORV_SANITIZE}
            -fno-omit-frame-pointer -fno-sanitize-recover=all)
        target_link_options(${target} PRIVATE -fsanitize=${ORV_SANITIZE})
    endif()
endfunction()
