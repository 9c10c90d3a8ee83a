# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Read by cpack for each package it makes: which install components go into
# it, and where. The deb carries the lintian overrides as well as the
# system's layout, the portable tarball a flat folder named after the
# architecture. (The rpm comes from packaging/rpm/veko.spec.)
set(dir ${CPACK_VEKO_BINARY_DIR})
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${dir} veko system / ${dir} veko lintian /)
  # A dynamically linked cross build, which dpkg-shlibdeps cannot read
  # without the target's C library installed, depends on the C library from
  # the newest symbol version the executable needs.
  if(CPACK_VEKO_LINKAGE STREQUAL "dynamic" AND NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    execute_process(COMMAND ${CPACK_VEKO_READELF} -VW ${dir}/veko
                    OUTPUT_VARIABLE needs RESULT_VARIABLE status)
    string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" needs "${needs}")
    set(newest 0)
    foreach(need IN LISTS needs)
      string(REPLACE "Name: GLIBC_" "" need "${need}")
      if(need VERSION_GREATER newest)
        set(newest ${need})
      endif()
    endforeach()
    if(NOT status EQUAL 0 OR newest VERSION_EQUAL 0)
      message(FATAL_ERROR "No C library version read from ${dir}/veko")
    endif()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
  endif()
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${dir} veko portable /)
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_VEKO_PORTABLE_FOLDER})
endif()
