# The release, made from this commit by scripts/release.sh from two clones,
# and the source tarball built and tested on its own. It needs the git
# history; in an unpacked tarball it reports itself skipped. It needs the
# tools release.sh names, and faketime and diffoscope of its own.
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/release.sh --tools
                OUTPUT_VARIABLE release_tools OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scripts/release.sh --tools failed")
endif()
separate_arguments(release_tools UNIX_COMMAND "${release_tools}")
set(RELEASE_READY TRUE)
foreach(tool ${release_tools} faketime diffoscope)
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
  set_tests_properties(release PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/.git)
    message(STATUS "The release test will be skipped: the release is made "
                   "from a git commit, and this source tree has no history.")
  endif()
endif()
