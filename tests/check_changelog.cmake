# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Checks that the changelog's newest entry is the version being built, so
# that the packages' changelogs name the version they hold.
#
# Usage: cmake -DCHANGELOG=... -DVERSION=... -P check_changelog.cmake
file(STRINGS ${CHANGELOG} newest LIMIT_COUNT 1)
if(newest MATCHES "^veko \\(${VERSION}\\) ")
  message("ok   the changelog begins with veko ${VERSION}: \"${newest}\"")
else()
  message(FATAL_ERROR "FAIL the changelog begins \"${newest}\", not an entry "
                      "for veko ${VERSION}")
endif()
