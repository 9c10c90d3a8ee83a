# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The parser and report tables, with GoogleTest: the system's package
# natively, or built from Debian's sources for a cross-compiled target.
if(NOT VEKO_UNIT_TESTS)
  veko_not_here("the GoogleTest tables" "since VEKO_UNIT_TESTS is OFF")
  return()
endif()
if(NOT TARGET_RUNS)
  return()
endif()

set(VEKO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for a cross-compiled target")
if(CMAKE_CROSSCOMPILING)
  if(EXISTS ${VEKO_GTEST_SOURCE_DIR}/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${VEKO_GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL
                     SYSTEM)
    # The longest compile of a cross build, and only the tests run it:
    # unoptimised it takes half the time (the release builds every target),
    # and no shipped byte depends on it.
    target_compile_options(gtest PRIVATE -O0)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    veko_missing("GoogleTest's sources (${VEKO_GTEST_SOURCE_DIR})")
    return()
  endif()
else()
  find_package(GTest)
  if(NOT GTest_FOUND)
    veko_missing("GoogleTest")
    return()
  endif()
endif()

add_executable(veko_unit_tests parse_number_test.cc print_conversions_test.cc)
target_link_libraries(veko_unit_tests PRIVATE veko_core GTest::gtest_main)
target_link_options(veko_unit_tests PRIVATE ${TARGET_PROGRAM_LINK})
gtest_discover_tests(veko_unit_tests DISCOVERY_TIMEOUT 120
                     PROPERTIES TIMEOUT 120)

# Every value, on all cores; too long for the suite, so it is built only.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Threads REQUIRED)
  add_executable(veko_exhaustive exhaustive.cc round_trip.cc check_values.cc)
  target_link_libraries(veko_exhaustive PRIVATE veko_core Threads::Threads)
endif()
