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

include(${CMAKE_CURRENT_LIST_DIR}/link_checks.cmake)

# The architecture the packages are for: the Linux target's row that the
# release's model gave (CMakeLists.txt), natively the build machine's where
# the compiler builds for it, and none otherwise. Kept in the cache, where
# the package checks read it.
if(NOT VEKO_LINUX OR
   (NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_CXX_LIBRARY_ARCHITECTURE STREQUAL VEKO_TRIPLE))
  foreach(name IN ITEMS DEBIAN_ARCH TRIPLE QEMU_ARCH CPUS TARGET_LINKAGE)
    set(VEKO_${name} "")
  endforeach()
endif()
set(VEKO_DEBIAN_ARCH "${VEKO_DEBIAN_ARCH}" CACHE INTERNAL "")
