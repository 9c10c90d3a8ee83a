# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Cross-compiles for one Linux target of release/veko.toml, named by its
# Debian architecture in VEKO_TARGET (-DVEKO_TARGET=arm64), with Debian's
# g++-<triple>. The tests run the target's programs under its
# qemu-<arch>-static, on the CPU model of the architecture's baseline.
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
if(NOT VEKO_DEBIAN_ARCH)
  message(FATAL_ERROR "VEKO_TARGET is \"${VEKO_TARGET}\", not a Linux target")
endif()
# The checks' own projects take the sysroot the build found rather than
# look for it again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEKO_SYSROOT)

veko_cross_toolchain(Linux)
set(CMAKE_CXX_COMPILER_TARGET ${VEKO_TRIPLE})

# The first of the target's CPU models; tests/linux_tests.cmake runs the
# command-line table on the others.
list(GET VEKO_CPUS 0 cpu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${VEKO_QEMU_ARCH}-static -cpu ${cpu})

# The C library the archive ships now for the architecture, from a sysroot
# of the build's own (VEKO_SYSROOT, which release/sysroot.py makes),
# instead of the older copy the cross compiler comes with: its headers
# replace the cross copy's in the compiler's search list (after the C++
# library's and the compiler's own), and its start files and libraries come
# first at the link, whose linker scripts (libc.so) name files within the
# sysroot. A dynamically linked target embeds no C library and links the
# cross copy, which the emulator then loads from the cross compiler's
# library path.
if(VEKO_TARGET_LINKAGE STREQUAL "dynamic")
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L /usr/${VEKO_TRIPLE})
  return()
endif()
# CMake builds and tests: the sysroot is made before it configures, by
# release make for a release and by hand for a contributor's build.
if(NOT VEKO_SYSROOT)
  message(FATAL_ERROR "VEKO_SYSROOT is not set: `python3 -m release sysroot "
                      "${VEKO_DEBIAN_ARCH}` makes the sysroot and prints its path")
endif()
# packages.json is release/sysroot.py's RECORD, what the sysroot was made
# from.
if(NOT EXISTS ${VEKO_SYSROOT}/packages.json)
  message(FATAL_ERROR "VEKO_SYSROOT (${VEKO_SYSROOT}) is no sysroot: `python3 -m "
                      "release sysroot ${VEKO_DEBIAN_ARCH}` makes one and prints its path")
endif()
# release/sysroot.py names each sysroot ARCH-DIGEST, ARCH its Debian
# architecture: another target's C library would not link.
file(REAL_PATH ${VEKO_SYSROOT} sysroot_folder)
get_filename_component(sysroot_folder ${sysroot_folder} NAME)
string(FIND "${sysroot_folder}" "${VEKO_DEBIAN_ARCH}-" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "VEKO_SYSROOT (${VEKO_SYSROOT}) is not a sysroot for "
                      "${VEKO_DEBIAN_ARCH}: `python3 -m release sysroot "
                      "${VEKO_DEBIAN_ARCH}` makes one and prints its path")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null
                OUTPUT_QUIET ERROR_VARIABLE search)
string(REGEX REPLACE ".*search starts here:\n(.*)End of search list.*" "\\1"
       search "${search}")
string(REGEX MATCHALL "[^ \n]+" search "${search}")
set(includes "")
foreach(dir IN LISTS search)
  file(REAL_PATH ${dir} dir)
  if(dir STREQUAL "/usr/${VEKO_TRIPLE}/include")
    break()
  endif()
  list(APPEND includes ${dir})
endforeach()
# The multiarch directories are named by Debian's tuple for the
# architecture, which is not always the compiler's triple (i386's is
# i386-linux-gnu).
execute_process(COMMAND dpkg-architecture -a ${VEKO_DEBIAN_ARCH}
                        -qDEB_HOST_MULTIARCH
                OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
set(VEKO_SYSROOT_LIB ${VEKO_SYSROOT}/usr/lib/${multiarch})
# Every compilation searches the C++ library's and the compiler's own
# directories, then the sysroot's, all ahead of the compiler's defaults, so
# that #include_next from the C++ headers finds the sysroot's C headers
# before the cross copy's. As the toolchain's standard directories and
# libraries, not as flags, so that CMAKE_CXX_FLAGS, CXXFLAGS and the linker
# flags a user gives add to them instead of replacing them.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${includes}
    ${VEKO_SYSROOT}/usr/include/${multiarch} ${VEKO_SYSROOT}/usr/include)
set(CMAKE_CXX_STANDARD_LIBRARIES
    "-B${VEKO_SYSROOT_LIB}/ -L${VEKO_SYSROOT_LIB} -Wl,--sysroot=${VEKO_SYSROOT}")
