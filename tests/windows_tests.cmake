# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The Windows executable's own test: what it carries for Windows.

veko_python_with(PEFILE_PYTHON pefile)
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
