# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Run by cpack after each package is made: who made a tarball, a zip or a
# deb, when and on which filesystem is no part of it
# (release/archive.py), where SOURCE_DATE_EPOCH says what time the
# release has.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.(tar\\.gz|zip|deb)$")
    execute_process(COMMAND ${CPACK_VEKO_PYTHON}
                            -I ${CPACK_VEKO_SOURCE_DIR}/release archive ${file}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${file} could not be normalised")
    endif()
  endif()
endforeach()
