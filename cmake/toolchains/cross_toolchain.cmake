# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# What the cross toolchain files share. The target's row comes from the
# release's model, which CMakeLists.txt asks before project(); the checks'
# own projects read the toolchain file too, and are handed it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEKO_TARGET VEKO_TRIPLE
     VEKO_DEBIAN_ARCH VEKO_QEMU_ARCH VEKO_CPUS VEKO_TARGET_LINKAGE VEKO_WINE)
if(NOT VEKO_TARGET OR NOT VEKO_TRIPLE)
  message(FATAL_ERROR "VEKO_TARGET is \"${VEKO_TARGET}\"; set it to a target of "
                      "release/veko.toml")
endif()

# veko_cross_toolchain(SYSTEM): builds for SYSTEM (Linux, Windows) with
# Debian's VEKO_TRIPLE-gcc and VEKO_TRIPLE-g++, finding the target's
# libraries and headers under /usr/VEKO_TRIPLE and the build machine's
# programs.
macro(veko_cross_toolchain system)
  set(CMAKE_SYSTEM_NAME ${system})
  string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${VEKO_TRIPLE})
  set(CMAKE_C_COMPILER ${VEKO_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${VEKO_TRIPLE}-g++)
  set(CMAKE_FIND_ROOT_PATH /usr/${VEKO_TRIPLE})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endmacro()
