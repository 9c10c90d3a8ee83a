# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Cross-compiles the Windows console executable for one target of
# windows_targets.txt, named in VEKO_TARGET (-DVEKO_TARGET=win64), with
# Debian's MinGW-w64 cross compiler for it. The tests run the executables
# under wine.
include(${CMAKE_CURRENT_LIST_DIR}/linux_targets.cmake)
# The checks' own projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEKO_TARGET)

veko_windows_target("${VEKO_TARGET}")
if(NOT veko_target_target)
  message(FATAL_ERROR "VEKO_TARGET is \"${VEKO_TARGET}\"; set it to a target "
                      "of ${CMAKE_CURRENT_LIST_DIR}/windows_targets.txt")
endif()

set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${veko_target_triple})

set(CMAKE_C_COMPILER ${veko_target_triple}-gcc)
set(CMAKE_CXX_COMPILER ${veko_target_triple}-g++)
set(CMAKE_RC_COMPILER ${veko_target_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${veko_target_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
