# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Warnings for our own targets, as errors when asked for (./dev test does;
# a user's or a packager's build does not), and the sanitizers when asked for.
option(NORMFLIP_WERROR "Treat compiler warnings as errors" OFF)
option(NORMFLIP_SANITIZE_THREAD "Build with ThreadSanitizer (not with NORMFLIP_SANITIZE)" OFF)
if(NORMFLIP_SANITIZE AND NORMFLIP_SANITIZE_THREAD)
  message(FATAL_ERROR "NORMFLIP_SANITIZE and NORMFLIP_SANITIZE_THREAD exclude each other")
endif()

function(normflip_sanitize target)
  if(NORMFLIP_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                           -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(NORMFLIP_SANITIZE_THREAD)
    # The fences that order the table's steps for other processes are no
    # business of ThreadSanitizer's, which sees one process; GCC says so.
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer
                           $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-tsan>)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

function(normflip_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(NORMFLIP_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 at -O3 reports overlaps and bounds inside the standard
    # library's own inlined string and copy code, where there are none;
    # GCC 13 no longer does. They stay warnings there.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
                             -Wno-error=stringop-overflow -Wno-error=stringop-overread)
    endif()
  endif()
  normflip_sanitize(${target})
endfunction()
