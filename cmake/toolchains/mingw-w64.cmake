# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Cross-compiles the Windows console executable for one target of
# targets/windows.txt, named in VEKO_TARGET (-DVEKO_TARGET=win64), with
# Debian's MinGW-w64 cross compiler for it. The tests run the executables
# under wine.
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
veko_cross_target(windows target)

veko_cross_toolchain(Windows ${veko_target_triple})
set(CMAKE_RC_COMPILER ${veko_target_triple}-windres)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
