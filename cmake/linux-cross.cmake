# Cross-compiles for one Linux target of linux_targets.txt, named by its
# Debian architecture in VEKO_TARGET (-DVEKO_TARGET=arm64), with Debian's
# g++-<triple>. The tests run the target's programs under its
# qemu-<arch>-static, on the CPU model of the architecture's baseline.
include(${CMAKE_CURRENT_LIST_DIR}/linux_targets.cmake)
# The checks' own projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEKO_TARGET)

veko_linux_target(debian "${VEKO_TARGET}")
if(NOT veko_target_debian)
  message(FATAL_ERROR "VEKO_TARGET is \"${VEKO_TARGET}\"; set it to a Debian "
                      "architecture of ${CMAKE_CURRENT_LIST_DIR}/linux_targets.txt")
endif()

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${veko_target_triple})
set(CMAKE_C_COMPILER ${veko_target_triple}-gcc)
set(CMAKE_CXX_COMPILER ${veko_target_triple}-g++)
set(CMAKE_CXX_COMPILER_TARGET ${veko_target_triple})

set(CMAKE_FIND_ROOT_PATH /usr/${veko_target_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The first model of the cpu column; tests/linux_tests.cmake runs the
# command-line table on the others.
string(REPLACE "+" ";" VEKO_TARGET_CPUS "${veko_target_cpu}")
list(GET VEKO_TARGET_CPUS 0 cpu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${veko_target_qemu}-static -cpu ${cpu})
