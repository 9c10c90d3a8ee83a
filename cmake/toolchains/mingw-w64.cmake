# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Cross-compiles the Windows console executable for one Windows target of
# release/veko.toml, named in VEKO_TARGET (-DVEKO_TARGET=win64), with
# Debian's MinGW-w64 cross compiler for it. The tests run the executables
# under wine.
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
if(NOT VEKO_WINE)
  message(FATAL_ERROR "VEKO_TARGET is \"${VEKO_TARGET}\", not a Windows target")
endif()

veko_cross_toolchain(Windows)
set(CMAKE_RC_COMPILER ${VEKO_TRIPLE}-windres)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
