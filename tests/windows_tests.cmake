# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The Windows executable's own test: what it carries for Windows.

# pefile may be installed for another Python than the one found first (as
# Debian's python3-pefile is for the system's), so the first python3 on the
# PATH that has it checks the executable.
set(PEFILE_PYTHON "")
set(candidates ${Python3_EXECUTABLE})
cmake_path(CONVERT "$ENV{PATH}" TO_CMAKE_PATH_LIST path_dirs)
foreach(dir IN LISTS path_dirs)
  list(APPEND candidates ${dir}/python3)
endforeach()
foreach(python IN LISTS candidates)
  if(EXISTS ${python})
    execute_process(COMMAND ${python} -c "import pefile"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(PEFILE_PYTHON ${python})
      break()
    endif()
  endif()
endforeach()
if(PEFILE_PYTHON)
  add_test(NAME windows_exe_resources
           COMMAND ${PEFILE_PYTHON}
                   ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_exe.py
                   $<TARGET_FILE:veko> ${veko_target_machine}
                   ${PROJECT_VERSION} ${VEKO_PRODUCT}
                   ${PROJECT_BINARY_DIR}/generated/veko.manifest)
else()
  veko_missing("Python's pefile")
endif()
