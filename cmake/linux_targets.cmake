# Reads cmake/linux_targets.txt.

# veko_linux_target(COLUMN VALUE) sets veko_target_debian, veko_target_triple,
# veko_target_rpm ("-" for none) and veko_target_qemu to the fields of the
# row whose COLUMN (debian or triple) is VALUE; veko_target_debian is empty
# when no row matches.
function(veko_linux_target column value)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/linux_targets.txt rows
       REGEX "^[^#]")
  set(veko_target_debian "" PARENT_SCOPE)
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "[^ ]+" fields "${row}")
    list(GET fields 0 debian)
    list(GET fields 1 triple)
    if(${column} STREQUAL value)
      list(GET fields 2 rpm)
      list(GET fields 3 qemu)
      set(veko_target_debian ${debian} PARENT_SCOPE)
      set(veko_target_triple ${triple} PARENT_SCOPE)
      set(veko_target_rpm ${rpm} PARENT_SCOPE)
      set(veko_target_qemu ${qemu} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
