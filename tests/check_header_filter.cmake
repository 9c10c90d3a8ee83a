# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# clang-tidy's header filter, as the build computes it, for checkouts at
# paths that a pattern of the tree's own folders would also match: it takes
# the command's headers and leaves the build tree's generated ones, which
# are not ours to lint.
#
# Usage: cmake -DMODULE=cmake/header_filter.cmake -P check_header_filter.cmake
include(${MODULE})
set(failed 0)
foreach(checkout "/home/user/src/veko" "/src/veko" "/tmp/a+b (c)/[x]/src/v.k")
  veko_header_filter(filter "${checkout}/src")
  foreach(path "${checkout}/src/parse_number.h" "${checkout}/src/sub/a.h")
    if(NOT path MATCHES "${filter}")
      message("FAIL the filter ${filter} misses the command's ${path}")
      set(failed 1)
    endif()
  endforeach()
  foreach(path "${checkout}/build/generated/version.h"
               "${checkout}/build-src/generated/version.h"
               "${checkout}/tests/round_trip.h" "/usr/include/c++/12/string")
    if(path MATCHES "${filter}")
      message("FAIL the filter ${filter} takes ${path}, which is not the command's")
      set(failed 1)
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "clang-tidy's header filter takes the wrong files")
endif()
message("ok   clang-tidy's header filter takes the command's headers alone, at any checkout path")
