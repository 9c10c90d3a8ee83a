# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# How the veko executable is linked, set as VEKO_LINKAGE: static-pie,
# static or dynamic on Linux (empty elsewhere), with the linker's map in
# VEKO_MAP (on Linux and with MinGW).
#
# Static linking, so that the executable runs on any Linux of its
# architecture whatever its C library, and dropping the runtime's unused
# sections (fewer pages to map). It stays position independent where the
# target's C library can link a static PIE; packed relative relocations keep
# its start-up relocation cheap where the linker has them. A target the
# list has linked dynamically (one whose C library the release cannot
# embed) keeps only the C++ runtime static.
set(VEKO_LINKAGE "")
set(VEKO_MAP "")
if(VEKO_LINUX AND VEKO_GNU_LIKE AND NOT VEKO_SANITIZE)
  if(VEKO_STATIC AND NOT VEKO_TARGET_LINKAGE STREQUAL "dynamic")
    veko_links(VEKO_STATIC_PIE COMPILE -fPIE LINK -static-pie)
    if(VEKO_STATIC_PIE)
      set(VEKO_LINKAGE static-pie)
      target_link_options(veko PRIVATE -static-pie)
      veko_links(packed COMPILE -fPIE LINK -static-pie
                 LINKER:-z,pack-relative-relocs)
      if(packed)
        target_link_options(veko PRIVATE LINKER:-z,pack-relative-relocs)
      endif()
    else()
      set(VEKO_LINKAGE static)
      target_link_options(veko PRIVATE -static)
      message(STATUS "veko is linked static, not position independent: this "
                     "target's C library cannot link -static-pie")
    endif()
    target_link_options(veko PRIVATE LINKER:--gc-sections)
  else()
    set(VEKO_LINKAGE dynamic)
    target_link_options(veko PRIVATE -pie)
    if(VEKO_STATIC)
      target_link_options(veko PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
  # The linker's map says where each part linked in came from, which the
  # tests check for the C library. It is written where the linker runs,
  # whose directory its relative paths start from.
  set(VEKO_MAP ${CMAKE_CURRENT_BINARY_DIR}/veko.map)
  target_link_options(veko PRIVATE LINKER:-Map=${VEKO_MAP})
  # The compilers' identification strings are of no use to a user. clang's
  # llvm-objcopy 14 rejects a fixed-address static executable (the link
  # field of its .rela.plt names no symbol table), so GNU objcopy, which
  # takes every linkage, does it where there is one.
  set(objcopy ${CMAKE_OBJCOPY})
  if(objcopy MATCHES "llvm-objcopy[^/]*$" AND NOT CMAKE_CROSSCOMPILING)
    find_program(VEKO_GNU_OBJCOPY objcopy)
    if(VEKO_GNU_OBJCOPY)
      set(objcopy ${VEKO_GNU_OBJCOPY})
    elseif(VEKO_LINKAGE STREQUAL "static")
      set(objcopy "")
    endif()
  endif()
  if(objcopy)
    add_custom_command(TARGET veko POST_BUILD
                       COMMAND ${objcopy} --remove-section=.comment
                               $<TARGET_FILE:veko> VERBATIM)
  endif()
elseif(MINGW)
  # The C++ runtime is always linked in, so that only system DLLs are
  # imported. The map, as on Linux, says what was.
  set(VEKO_MAP ${CMAKE_CURRENT_BINARY_DIR}/veko.map)
  target_link_options(veko PRIVATE -static LINKER:--gc-sections -s
                      LINKER:-Map=${VEKO_MAP})
endif()
