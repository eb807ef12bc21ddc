# Warnings for the project's own targets; errors too when PALVORENTH_WERROR is on (CI).
function(palvorenth_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(PALVORENTH_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
