# The release, made from this commit by scripts/release.sh from two clones,
# and the source tarball built and tested on its own. It needs the git
# history; in an unpacked tarball it reports itself skipped.
set(RELEASE_READY TRUE)
foreach(tool git faketime diffoscope i686-w64-mingw32-g++)
  string(MAKE_C_IDENTIFIER "RELEASE_TOOL_${tool}" variable)
  find_program(${variable} ${tool})
  if(NOT ${variable})
    veko_missing("${tool}, which the release check needs,")
    set(RELEASE_READY FALSE)
  endif()
endforeach()
if(RELEASE_READY)
  add_test(NAME release
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_release.sh
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(release PROPERTIES SKIP_RETURN_CODE 77)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/.git)
    message(STATUS "The release test will be skipped: the release is made "
                   "from a git commit, and this source tree has no history.")
  endif()
endif()
