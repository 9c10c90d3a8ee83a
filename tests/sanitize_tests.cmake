# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The sanitized build's own test: libFuzzer, which comes with clang. The
# parser is compiled into the fuzzer itself so that its branches are
# instrumented for coverage.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The sanitized build runs the fuzzer, which needs "
                      "clang; configure it with the sanitize preset.")
endif()

add_executable(fuzz_parse_number fuzz_parse_number.cc
                                 ${PROJECT_SOURCE_DIR}/src/parse_number.cc)
target_include_directories(fuzz_parse_number PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(fuzz_parse_number PRIVATE veko_flags)
target_compile_options(fuzz_parse_number PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_parse_number PRIVATE -fsanitize=fuzzer)
# New inputs go to the first directory, so the seeds stay as committed.
set(FUZZ_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
file(MAKE_DIRECTORY ${FUZZ_DIR}/corpus)
add_test(NAME fuzz_parse_number
         COMMAND fuzz_parse_number -runs=4000000 -max_len=96
                 -artifact_prefix=${FUZZ_DIR}/ ${FUZZ_DIR}/corpus
                 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus)
