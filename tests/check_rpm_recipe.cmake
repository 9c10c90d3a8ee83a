# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Checks that packaging/rpm/veko.spec says what the project says: its
# Version, Summary, static build's License and %changelog are VERSION,
# SUMMARY, LICENSE and the deb's changelog in an rpm's form (CHANGELOG).
#
# Usage: cmake -DRECIPE=... -DVERSION=... -DSUMMARY=... -DLICENSE=...
#              -DCHANGELOG=... -P check_rpm_recipe.cmake
file(READ ${RECIPE} recipe)
file(READ ${CHANGELOG} changelog)
string(REGEX MATCH "\nVersion: +([^\n]*)" field "${recipe}")
set(version "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nSummary: +([^\n]*)" field "${recipe}")
set(summary "${CMAKE_MATCH_1}")
string(REGEX MATCH "%if %{with static}\n[^%]*\nLicense: +([^\n]*)" field "${recipe}")
set(license "${CMAKE_MATCH_1}")
string(FIND "${recipe}" "\n%changelog\n" at)
math(EXPR at "${at} + 12")
string(SUBSTRING "${recipe}" ${at} -1 recipe_changelog)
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
if(recipe_changelog STREQUAL changelog)
  message("ok   veko.spec: %changelog is packaging/debian/changelog's")
else()
  message("FAIL veko.spec: %changelog is not ${CHANGELOG}:\n${recipe_changelog}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "veko.spec disagrees with the project")
endif()
