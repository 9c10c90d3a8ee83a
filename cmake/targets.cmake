# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Reads the target tables, targets/linux.txt and targets/windows.txt, whose
# first line that is not a comment names the columns.

# veko_target_row(TABLE COLUMN VALUE) sets veko_target_<column> for every
# column of targets/TABLE.txt to the field of the row whose COLUMN is VALUE;
# veko_target_<COLUMN> is empty when no row matches.
function(veko_target_row table column value)
  set(file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../targets/${table}.txt)
  file(STRINGS ${file} rows REGEX "^[^#]")
  list(POP_FRONT rows header)
  string(REGEX MATCHALL "[^ ]+" names "${header}")
  list(FIND names ${column} wanted)
  if(wanted LESS 0)
    message(FATAL_ERROR "${file} has no column ${column}")
  endif()
  set(veko_target_${column} "" PARENT_SCOPE)
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "[^ ]+" fields "${row}")
    list(GET fields ${wanted} field)
    if(field STREQUAL value)
      foreach(name IN LISTS names)
        list(POP_FRONT fields field)
        set(veko_target_${name} ${field} PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
endfunction()
