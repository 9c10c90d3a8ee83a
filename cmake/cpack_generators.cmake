# Read by cpack for each package it makes: which install components go into
# it, and where. The deb carries the lintian overrides as well as the
# system's layout; the rpm the system's layout alone; the portable tarball a
# flat folder named after the architecture.
set(dir ${CPACK_VEKO_BINARY_DIR})
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${dir} veko system / ${dir} veko lintian /)
elseif(CPACK_GENERATOR STREQUAL "RPM")
  if(NOT CPACK_RPM_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "linux_targets.txt names no rpm architecture for "
                        "${CPACK_VEKO_DEBIAN_ARCH}")
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS ${dir} veko system /)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${dir} veko portable /)
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_PACKAGE_FILE_NAME
      veko-${CPACK_PACKAGE_VERSION}-linux-${CPACK_VEKO_DEBIAN_ARCH})
endif()
