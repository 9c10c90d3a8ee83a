# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The release check (tests/release_check.py): its steps, one test each, and
# its checks, pytest's tests (tests/release/), one test a module. The setup
# makes the work tree's commit and two clones; the release is a fixture
# that the checks need, the Quick start build of the source tarball
# another, the signed copy of the release another, the later version's
# packages another. Every test has a time limit and the label release, and
# a step or check that its setup left out (a tool missing, outside CI) is
# skipped.

find_program(VEKO_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VEKO_DEBIAN_PYTHON)
  veko_missing("Debian's Python (/usr/bin/python3)")
  return()
endif()
execute_process(COMMAND ${VEKO_DEBIAN_PYTHON} -c "import pytest" RESULT_VARIABLE no_pytest
                OUTPUT_QUIET ERROR_QUIET)
if(no_pytest)
  veko_missing("pytest for Debian's Python (python3-pytest)")
  return()
endif()
# Each step's state, a file of its own (tests/release_check.py's STATES).
set(state ${CMAKE_CURRENT_BINARY_DIR}/release-state)
# No JUnit file of an earlier run is read as this one's.
file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/release-checks)
# veko_release_step(STEP TIMEOUT [FIXTURES...]): the test release_STEP,
# which needs the setup and the FIXTURES. The release and its rebuild are
# the longest path through the check, so every other step and check runs
# at a lower priority beside them: on a machine of two cores they go first.
find_program(VEKO_NICE nice)
function(veko_release_priority out name)
  set(${out} "" PARENT_SCOPE)
  if(VEKO_NICE AND NOT name MATCHES "^(made|rebuild)$")
    set(${out} ${VEKO_NICE} -n 10 PARENT_SCOPE)
  endif()
endfunction()
function(veko_release_step step timeout)
  veko_release_priority(priority ${step})
  add_test(NAME release_${step}
           COMMAND ${priority} ${VEKO_DEBIAN_PYTHON}
                   ${CMAKE_CURRENT_SOURCE_DIR}/release_check.py
                   ${step} ${state} ${PROJECT_SOURCE_DIR})
  set_tests_properties(release_${step} PROPERTIES
                       TIMEOUT ${timeout} LABELS release SKIP_RETURN_CODE 77
                       ENVIRONMENT PYTHONDONTWRITEBYTECODE=1
                       FIXTURES_REQUIRED "release_setup;${ARGN}")
endfunction()

add_test(NAME release_setup
         COMMAND ${VEKO_DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/release_check.py
                 setup ${state} ${PROJECT_SOURCE_DIR})
set_tests_properties(release_setup PROPERTIES TIMEOUT 120 LABELS release
                     SKIP_RETURN_CODE 77 FIXTURES_SETUP release_setup
                     ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
add_test(NAME release_cleanup
         COMMAND ${VEKO_DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/release_check.py
                 cleanup ${state} ${PROJECT_SOURCE_DIR})
set_tests_properties(release_cleanup PROPERTIES TIMEOUT 120 LABELS release
                     FIXTURES_CLEANUP release_setup)

# veko_release_checks(MODULE TIMEOUT [FIXTURES...]): the test
# release_checks_MODULE, pytest running tests/release/test_MODULE.py, which
# needs the setup and the FIXTURES (the states its tests take); its JUnit
# file release-checks/test_MODULE.xml, which tests/check_release_wiring.py
# reads. pytest writes no cache and no byte code in the source tree, which
# may be read-only. TIMEOUT is that of all its tests, one after the other.
function(veko_release_checks module timeout)
  veko_release_priority(priority ${module})
  add_test(NAME release_checks_${module}
           COMMAND ${priority} ${VEKO_DEBIAN_PYTHON} -m pytest -p no:cacheprovider -v -rfEs
                   ${CMAKE_CURRENT_SOURCE_DIR}/release/test_${module}.py
                   --release-state=${state}
                   --junitxml=${CMAKE_CURRENT_BINARY_DIR}/release-checks/test_${module}.xml)
  set_tests_properties(release_checks_${module} PROPERTIES
                       TIMEOUT ${timeout} LABELS release
                       ENVIRONMENT PYTHONDONTWRITEBYTECODE=1
                       FIXTURES_REQUIRED "release_setup;${ARGN}")
endfunction()

# The release, which builds, tests and packages every target: the longest
# step, given time for a machine of two cores; the checks of what it made.
veko_release_step(made 3000)
set_tests_properties(release_made PROPERTIES FIXTURES_SETUP release_made)
veko_release_checks(release 2100 release_made)
veko_release_checks(rpm 2100 release_made)
veko_release_checks(distro 1800 release_made)

# The source tarball and what builds from it.
veko_release_step(tree 900 release_made)
set_tests_properties(release_tree PROPERTIES FIXTURES_SETUP release_tree)
veko_release_checks(tree 3000 release_made release_tree)

# The release signed, and what that changed.
veko_release_step(sign 600 release_made)
set_tests_properties(release_sign PROPERTIES FIXTURES_SETUP release_signed)
veko_release_checks(signed 2700 release_made release_signed)

# Installing, updating and removing it as users do: a later version's
# packages, the signed release published to an APT and an RPM repository
# on 127.0.0.1, and its Windows installer under wine.
veko_release_step(later 900)
set_tests_properties(release_later PROPERTIES FIXTURES_SETUP release_later)
veko_release_checks(channels 2400 release_made release_signed release_later)

# The release made again from its record.
veko_release_checks(rebuild 3000 release_made)
