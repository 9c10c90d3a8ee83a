# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# What the compiler is and which target it builds for, which the command,
# its packages and its tests all follow.

# GCC and Clang take the same flags; clang-cl, which takes MSVC's, counts as
# MSVC.
set(VEKO_GNU_LIKE FALSE)
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$" AND NOT MSVC)
  set(VEKO_GNU_LIKE TRUE)
endif()
set(VEKO_LINUX FALSE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(VEKO_LINUX TRUE)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/link_checks.cmake)

# The architecture the packages are for: the row of targets/linux.txt that
# the cross toolchain was given, or natively the one whose triple is the
# compiler's library architecture, as veko_target_<column>. Kept in the
# cache, where the package checks read them.
set(VEKO_DEBIAN_ARCH "" CACHE INTERNAL "")
if(VEKO_LINUX)
  if(VEKO_TARGET)
    veko_target_row(linux debian "${VEKO_TARGET}")
  else()
    veko_target_row(linux triple "${CMAKE_CXX_LIBRARY_ARCHITECTURE}")
  endif()
  set(VEKO_DEBIAN_ARCH "${veko_target_debian}" CACHE INTERNAL "")
endif()
