# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Checks that packaging/rpm/veko.spec says what the project says: its
# Version, Summary, static build's License and %changelog are VERSION,
# SUMMARY, LICENSE and the deb's changelog in an rpm's form (CHANGELOG).
#
# Usage: cmake -DSPEC=... -DVERSION=... -DSUMMARY=... -DLICENSE=...
#              -DCHANGELOG=... -P check_spec.cmake
file(READ ${SPEC} spec)
file(READ ${CHANGELOG} changelog)
string(REGEX MATCH "\nVersion: +([^\n]*)" field "${spec}")
set(version "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nSummary: +([^\n]*)" field "${spec}")
set(summary "${CMAKE_MATCH_1}")
string(REGEX MATCH "%if %{with static}\n[^%]*\nLicense: +([^\n]*)" field "${spec}")
set(license "${CMAKE_MATCH_1}")
string(FIND "${spec}" "\n%changelog\n" at)
math(EXPR at "${at} + 12")
string(SUBSTRING "${spec}" ${at} -1 spec_changelog)
set(failed FALSE)
foreach(what version summary license)
  string(TOUPPER ${what} wanted)
  if("${${what}}" STREQUAL "${${wanted}}")
    message("ok   veko.spec: ${what} ${${what}}")
  else()
    message("FAIL veko.spec: ${what} \"${${what}}\", not \"${${wanted}}\"")
    set(failed TRUE)
  endif()
endforeach()
if(spec_changelog STREQUAL changelog)
  message("ok   veko.spec: %changelog is packaging/debian/changelog's")
else()
  message("FAIL veko.spec: %changelog is not ${CHANGELOG}:\n${spec_changelog}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "veko.spec disagrees with the project")
endif()
