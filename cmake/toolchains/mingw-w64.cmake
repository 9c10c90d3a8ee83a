# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Cross-compiles the Windows console executable for one target of
# targets/windows.txt, named in VEKO_TARGET (-DVEKO_TARGET=win64), with
# Debian's MinGW-w64 cross compiler for it. The tests run the executables
# under wine.
include(${CMAKE_CURRENT_LIST_DIR}/../targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
# The checks' own projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEKO_TARGET)

veko_target_row(windows target "${VEKO_TARGET}")
if(NOT veko_target_target)
  message(FATAL_ERROR "VEKO_TARGET is \"${VEKO_TARGET}\"; set it to a target "
                      "of targets/windows.txt")
endif()

veko_cross_toolchain(Windows ${veko_target_triple})
set(CMAKE_RC_COMPILER ${veko_target_triple}-windres)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
