# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# What the cross toolchain files share.
include(${CMAKE_CURRENT_LIST_DIR}/../targets.cmake)

# veko_cross_target(TABLE COLUMN): the row of targets/TABLE.txt whose
# COLUMN is VEKO_TARGET, as veko_target_<column>; a configure error if none
# is. The checks' own projects read the toolchain file too, and are given
# VEKO_TARGET.
macro(veko_cross_target table column)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEKO_TARGET)
  veko_target_row(${table} ${column} "${VEKO_TARGET}")
  if(NOT veko_target_${column})
    message(FATAL_ERROR "VEKO_TARGET is \"${VEKO_TARGET}\"; set it to one of "
                        "the ${column} column of targets/${table}.txt")
  endif()
endmacro()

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
