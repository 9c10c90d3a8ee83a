# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# veko_links(VAR [COMPILE options...] [LINK options...]) sets VAR to TRUE when
# a C++ program compiles and links with the options without one warning (the
# checks treat the compiler's and the linker's warnings as errors), and to
# FALSE otherwise. Each result is kept in the cache under a name made from
# the options.
function(veko_links var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "COMPILE;LINK")
  string(MAKE_C_IDENTIFIER "VEKO_LINKS_${arg_COMPILE}_${arg_LINK}" key)
  if(NOT DEFINED CACHE{${key}})
    set(dir ${PROJECT_BINARY_DIR}/link_checks/${key})
    try_compile(works ${dir} SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_program.cc
                COMPILE_DEFINITIONS -Werror ${arg_COMPILE}
                LINK_OPTIONS LINKER:--fatal-warnings ${arg_LINK})
    set(${key} ${works} CACHE INTERNAL "")
    set(result no)
    if(works)
      set(result yes)
    endif()
    string(JOIN " " options ${arg_COMPILE} ${arg_LINK})
    message(STATUS "Links with ${options}: ${result}")
  endif()
  set(${var} ${${key}} PARENT_SCOPE)
endfunction()
