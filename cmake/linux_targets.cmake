# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Reads cmake/linux_targets.txt.

# The list's columns, in order; veko_linux_target sets veko_target_<column>
# for each.
set(VEKO_TARGET_COLUMNS debian triple rpm qemu cpu linkage class data machine
                        float)

# veko_linux_target(COLUMN VALUE) sets veko_target_<column> for every column
# of the row whose COLUMN (debian or triple) is VALUE; veko_target_debian is
# empty when no row matches.
function(veko_linux_target column value)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/linux_targets.txt rows
       REGEX "^[^#]")
  set(veko_target_debian "" PARENT_SCOPE)
  list(FIND VEKO_TARGET_COLUMNS ${column} wanted)
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "[^ ]+" fields "${row}")
    list(GET fields ${wanted} field)
    if(field STREQUAL value)
      foreach(name IN LISTS VEKO_TARGET_COLUMNS)
        list(POP_FRONT fields field)
        set(veko_target_${name} ${field} PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
endfunction()
