# Warnings as errors everywhere, and the sanitizers when asked for.
function(normflip_sanitize target)
  if(NORMFLIP_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                           -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

function(normflip_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  normflip_sanitize(${target})
endfunction()
