# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The Windows executable's own test: what it carries for Windows.

veko_python_with(PEFILE_PYTHON pefile)
if(PEFILE_PYTHON)
  add_test(NAME windows_exe_resources
           COMMAND ${PEFILE_PYTHON}
                   ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_exe.py
                   $<TARGET_FILE:veko> ${VEKO_PE_MACHINE}
                   ${PROJECT_VERSION} ${VEKO_PRODUCT}
                   ${PROJECT_BINARY_DIR}/generated/veko.manifest)
else()
  veko_missing("Python's pefile")
endif()

# The installer's policy (release/policy.py) on an installer of the test's
# own, made with the msitools the installer's packaging uses: what
# release/msi.py makes passes check_msi.py whole, and each fault planted in
# a copy of it fails.
find_program(VEKO_WIXL wixl)
veko_python_with(MSI_PYTHON debian)
if(VEKO_WIXL AND MSI_PYTHON)
  add_test(NAME msi_policy
           COMMAND ${MSI_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_msi_test.py)
  # A dozen installers made and read under faketime: seconds alone, minutes
  # on a machine whose every core is busy.
  set_tests_properties(msi_policy PROPERTIES TIMEOUT 1200)
else()
  veko_missing("wixl, or Python's debian (python3-debian),")
endif()
