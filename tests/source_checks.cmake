# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Static analysis of the sources; any finding fails. The clang-tidy checks
# and the reasons for each exclusion are in .clang-tidy. cppcheck runs every
# check but the informational ones, on both the Linux and the Windows branches
# of the code. The shell and Python scripts are checked too, and the
# documentation against the facts it repeats, and the licence of every
# file. Native builds only.
if(CMAKE_CROSSCOMPILING)
  veko_not_here("the static analysers and documentation checks"
                "which check the sources natively")
  return()
endif()

veko_command_sources(SOURCES)
find_program(CLANG_TIDY clang-tidy)
include(${PROJECT_SOURCE_DIR}/cmake/header_filter.cmake)
if(CLANG_TIDY AND Python3_FOUND)
  # The command's own headers are linted with its sources, and no other:
  # the filter is anchored at src/ of this checkout, wherever that is. One
  # test a source, so that they run side by side; each passes at once
  # where what clang-tidy reads of it is as when it last passed, so that
  # the fast loop lints again only what a change touched.
  veko_header_filter(header_filter ${PROJECT_SOURCE_DIR}/src)
  foreach(source IN LISTS SOURCES)
    cmake_path(GET source STEM stem)
    add_test(NAME clang_tidy_${stem}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/clang_tidy.py
                     ${CLANG_TIDY} ${PROJECT_BINARY_DIR} ${header_filter} ${source})
  endforeach()
elseif(NOT CLANG_TIDY)
  veko_missing("clang-tidy")
endif()

add_test(NAME header_filter
         COMMAND ${CMAKE_COMMAND}
                 -DMODULE=${PROJECT_SOURCE_DIR}/cmake/header_filter.cmake
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/check_header_filter.cmake)

find_program(CPPCHECK cppcheck)
if(CPPCHECK)
  add_test(NAME cppcheck
           COMMAND ${CPPCHECK} --enable=warning,style,performance,portability
                   --std=c++17 --inline-suppr --error-exitcode=1 --quiet
                   -I ${PROJECT_SOURCE_DIR}/src
                   -I ${PROJECT_BINARY_DIR}/generated ${SOURCES})
else()
  veko_missing("cppcheck")
endif()

# The checks of the tree's scripts and build files pass at once where
# nothing they may read has changed since they last passed in this build
# (tests/unchanged.py): a change to the command's code runs none of them
# again.
set(UNCHANGED ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/unchanged.py
    ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set(SCRIPT_DIRS bench res release tests)
list(TRANSFORM SCRIPT_DIRS PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE shell)
list(TRANSFORM shell APPEND /*.sh)
file(GLOB SHELL_SCRIPTS CONFIGURE_DEPENDS ${shell})
list(APPEND SHELL_SCRIPTS ${PROJECT_SOURCE_DIR}/.ci/run)
find_program(SHELLCHECK shellcheck)
if(SHELLCHECK AND Python3_FOUND)
  add_test(NAME shellcheck COMMAND ${UNCHANGED} shellcheck -- ${SHELLCHECK} ${SHELL_SCRIPTS})
else()
  veko_missing("shellcheck")
endif()

list(TRANSFORM SCRIPT_DIRS PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE python)
list(TRANSFORM python APPEND /*.py)
file(GLOB PYTHON_SCRIPTS CONFIGURE_DEPENDS ${python})
find_program(PYFLAKES pyflakes3)
if(PYFLAKES AND Python3_FOUND)
  add_test(NAME pyflakes COMMAND ${UNCHANGED} pyflakes -- ${PYFLAKES} ${PYTHON_SCRIPTS})
else()
  veko_missing("pyflakes")
endif()

# The release tools' readers and decisions (the build record, the rebuild's
# root), on fixtures of their own.
if(DEBIAN_PYTHON)
  add_test(NAME release_tools
           COMMAND ${DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/release_tools_test.py)
endif()

# The deb changelog's newest entry, which the packages carry, is this
# version's; and the rpm recipe against the project's version, summary,
# licence (a static build's) and changelog, which it repeats.
if(DEBIAN_PYTHON)
  add_test(NAME changelog
           COMMAND ${DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_changelogs.py)
  if(VEKO_LINKAGE MATCHES "^static")
    add_test(NAME rpm_recipe
             COMMAND ${DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_changelogs.py
                     "${VEKO_LICENSE_EXPRESSION}")
  endif()
endif()

# The guides against the facts they repeat, read as Markdown by
# python3-markdown-it, and the examples of the README and the manual page
# run, with what they print, against this build.
veko_python_with(MARKDOWN_PYTHON markdown_it)
if(MARKDOWN_PYTHON)
  add_test(NAME docs
           COMMAND ${MARKDOWN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_docs.py
                   ${PROJECT_SOURCE_DIR})
else()
  veko_missing("Python's markdown_it (python3-markdown-it)")
endif()
# Every program the tree looks up is one the tables name, so that
# tests/install.sh installs it and the release check asks for it.
if(Python3_FOUND)
  add_test(NAME lookups
           COMMAND ${UNCHANGED} lookups --
                   ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_lookups.py
                   ${PROJECT_SOURCE_DIR})
endif()
if(Python3_FOUND)
  add_test(NAME examples
           COMMAND ${Python3_EXECUTABLE}
                   ${CMAKE_CURRENT_SOURCE_DIR}/check_examples.py
                   $<TARGET_FILE:veko> ${PROJECT_SOURCE_DIR}/README.md
                   ${PROJECT_BINARY_DIR}/veko.1)
endif()

# Every file of the tree states its copyright and licence (REUSE). reuse
# tells the tree's files from build output by git, so the check needs the
# history; an unpacked source tarball leaves it out.
find_program(REUSE reuse)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/.git)
  message(STATUS "Not run: reuse lint, which needs the git history to tell "
                 "the tree's files from build output")
elseif(REUSE)
  add_test(NAME reuse COMMAND ${REUSE} --root ${PROJECT_SOURCE_DIR} lint)
  # And which licences those are: the project's, and the linked libraries'
  # for their notices alone.
  add_test(NAME licences
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_licences.sh ${REUSE}
                   ${PROJECT_SOURCE_DIR} "${VEKO_LICENSE_EXPRESSION}")
else()
  veko_missing("reuse")
endif()
