# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The release check (tests/release_check.py), one test a step: the setup
# makes the work tree's commit and two clones; the release is a fixture
# that the checks need, the Quick start build of the source tarball
# another, the signed copy of the release another. Every test
# has a time limit and the label release, and a step that its setup left
# out (a tool missing, outside CI) is skipped.

find_program(VEKO_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VEKO_DEBIAN_PYTHON)
  veko_missing("Debian's Python (/usr/bin/python3)")
  return()
endif()
set(state ${CMAKE_CURRENT_BINARY_DIR}/release-check.json)
# veko_release_step(STEP TIMEOUT [FIXTURES...]): the test release_STEP,
# which needs the setup and the FIXTURES. The release and its rebuild are
# the longest path through the check, so every other step runs at a lower
# priority beside them: on a machine of two cores they go first.
find_program(VEKO_NICE nice)
function(veko_release_step step timeout)
  set(priority "")
  if(VEKO_NICE AND NOT step MATCHES "^(made|rebuild)$")
    set(priority ${VEKO_NICE} -n 10)
  endif()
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

# The release, which builds, tests and packages every target: the longest
# step, given time for a machine of two cores.
veko_release_step(made 3000)
set_tests_properties(release_made PROPERTIES FIXTURES_SETUP release_made)
veko_release_step(artifacts_read 900 release_made)
veko_release_step(refusals 300 release_made)
veko_release_step(shipped 900 release_made)

# The source tarball and what builds from it.
veko_release_step(tree 900 release_made)
set_tests_properties(release_tree PROPERTIES FIXTURES_SETUP release_tree)
veko_release_step(tree_tests 900 release_made release_tree)
veko_release_step(tree_matches 300 release_made release_tree)
veko_release_step(without_settings 300 release_made release_tree)
veko_release_step(packages 600 release_made release_tree)
veko_release_step(no_dpkg 900 release_made release_tree)
veko_release_step(rpm_rebuild 900 release_made)
veko_release_step(rpm_without_static 900 release_made)
veko_release_step(rpm_root 300 release_made)
veko_release_step(distro_build 1800 release_made)

# The release signed, and what that changed.
veko_release_step(sign 600 release_made)
set_tests_properties(release_sign PROPERTIES FIXTURES_SETUP release_signed)
veko_release_step(signed_release 300 release_made release_signed)
veko_release_step(signed_artifacts 900 release_made release_signed)
veko_release_step(signed_executables 900 release_made release_signed)
veko_release_step(signed_secrets 600 release_made release_signed)

# Installing, updating and removing it as users do: a later version's
# packages, the signed release published to an APT and an RPM repository
# on 127.0.0.1, and its Windows installer under wine.
veko_release_step(later 900)
set_tests_properties(release_later PROPERTIES FIXTURES_SETUP release_later)
veko_release_step(apt_repository 900 release_made release_signed release_later)
veko_release_step(rpm_repository 600 release_made release_signed release_later)
veko_release_step(msi_installer 600 release_made release_signed release_later)
veko_release_step(scoop_update 300 release_made release_later)

# The release made again from its record.
veko_release_step(rebuild 3000 release_made)
