# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# What the cross toolchain files share.

# veko_cross_toolchain(SYSTEM TRIPLE): builds for SYSTEM (Linux, Windows)
# with Debian's TRIPLE-gcc and TRIPLE-g++, finding the target's libraries
# and headers under /usr/TRIPLE and the build machine's programs.
macro(veko_cross_toolchain system triple)
  set(CMAKE_SYSTEM_NAME ${system})
  string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${triple})
  set(CMAKE_C_COMPILER ${triple}-gcc)
  set(CMAKE_CXX_COMPILER ${triple}-g++)
  set(CMAKE_FIND_ROOT_PATH /usr/${triple})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endmacro()
