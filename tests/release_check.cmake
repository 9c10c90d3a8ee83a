# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The release check (tests/release_check.py), one test a step: the setup
# makes the work tree's commit and two clones; the two releases are
# fixtures that the checks of each need, the Quick start build of the
# source tarball another, the signed copy of the second release another;
# the rebuild from the record and the refusals need a release. Every test
# has a time limit and the label release, and a step that its setup left
# out (a tool missing, outside CI) is skipped.

find_program(VEKO_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VEKO_DEBIAN_PYTHON)
  veko_missing("Debian's Python (/usr/bin/python3)")
  return()
endif()
set(state ${CMAKE_CURRENT_BINARY_DIR}/release-check.json)
# veko_release_step(STEP TIMEOUT [FIXTURES...]): the test release_STEP,
# which needs the setup and the FIXTURES.
function(veko_release_step step timeout)
  add_test(NAME release_${step}
           COMMAND ${VEKO_DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/release_check.py
                   ${step} ${state} ${PROJECT_SOURCE_DIR})
  set_tests_properties(release_${step} PROPERTIES
                       TIMEOUT ${timeout} LABELS release SKIP_RETURN_CODE 77
                       FIXTURES_REQUIRED "release_setup;${ARGN}")
endfunction()

add_test(NAME release_setup
         COMMAND ${VEKO_DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/release_check.py
                 setup ${state} ${PROJECT_SOURCE_DIR})
set_tests_properties(release_setup PROPERTIES TIMEOUT 120 LABELS release
                     SKIP_RETURN_CODE 77 FIXTURES_SETUP release_setup)
add_test(NAME release_cleanup
         COMMAND ${VEKO_DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/release_check.py
                 cleanup ${state} ${PROJECT_SOURCE_DIR})
set_tests_properties(release_cleanup PROPERTIES TIMEOUT 120 LABELS release
                     FIXTURES_CLEANUP release_setup)

# The releases, which build, test and package every target: the longest
# steps, given time for a machine of two cores.
veko_release_step(first 3000)
veko_release_step(second 3000)
set_tests_properties(release_first PROPERTIES FIXTURES_SETUP release_a)
set_tests_properties(release_second PROPERTIES FIXTURES_SETUP release_b)
veko_release_step(first_artifacts 900 release_a)
veko_release_step(second_artifacts 900 release_b)
veko_release_step(compare 300 release_a release_b)
veko_release_step(refusals 300 release_a)
veko_release_step(shipped 900 release_a)

# The source tarball and what builds from it.
veko_release_step(tree 900 release_a)
set_tests_properties(release_tree PROPERTIES FIXTURES_SETUP release_tree)
veko_release_step(tree_tests 900 release_a release_tree)
veko_release_step(tree_matches 300 release_a release_tree)
veko_release_step(packages 600 release_a release_tree)
veko_release_step(no_dpkg 900 release_a release_tree)
veko_release_step(rpm_rebuild 900 release_a)
veko_release_step(rpm_without_static 900 release_a)
veko_release_step(rpm_root 300 release_a)
veko_release_step(distro_build 1800 release_a)

# The second release signed, and what that changed.
veko_release_step(sign 600 release_b)
set_tests_properties(release_sign PROPERTIES FIXTURES_SETUP release_signed)
veko_release_step(signed_release 300 release_b release_signed)
veko_release_step(signed_artifacts 900 release_b release_signed)
veko_release_step(signed_executables 900 release_b release_signed)
veko_release_step(signed_secrets 600 release_b release_signed)

# The second release made again from its record.
veko_release_step(rebuild 3000 release_b)
