# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Reads cmake/linux_targets.txt and cmake/windows_targets.txt.

# The lists' columns, in order; veko_linux_target and veko_windows_target
# set veko_target_<column> for each.
set(VEKO_TARGET_COLUMNS debian triple rpm qemu cpu linkage class data machine
                        float)
set(VEKO_WINDOWS_TARGET_COLUMNS target triple package machine wine winget
                                scoop)

# veko_target_row(LIST COLUMNS COLUMN VALUE) sets veko_target_<column> for
# every column of COLUMNS of the row of LIST whose COLUMN is VALUE; the first
# column's variable is empty when no row matches.
function(veko_target_row list columns column value)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${list} rows REGEX "^[^#]")
  list(GET columns 0 first)
  set(veko_target_${first} "" PARENT_SCOPE)
  list(FIND columns ${column} wanted)
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "[^ ]+" fields "${row}")
    list(GET fields ${wanted} field)
    if(field STREQUAL value)
      foreach(name IN LISTS columns)
        list(POP_FRONT fields field)
        set(veko_target_${name} ${field} PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
endfunction()

# veko_linux_target(COLUMN VALUE): the row of linux_targets.txt whose COLUMN
# (debian or triple) is VALUE; veko_target_debian is empty when none is.
macro(veko_linux_target column value)
  veko_target_row(linux_targets.txt "${VEKO_TARGET_COLUMNS}" ${column}
                  "${value}")
endmacro()

# veko_windows_target(TARGET): the row of windows_targets.txt for TARGET
# (win32, say); veko_target_target is empty when none is.
macro(veko_windows_target value)
  veko_target_row(windows_targets.txt "${VEKO_WINDOWS_TARGET_COLUMNS}" target
                  "${value}")
endmacro()
