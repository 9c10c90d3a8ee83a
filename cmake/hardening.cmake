# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The protections every object of the project is compiled and linked with,
# as options of the veko_flags interface library: the sanitizers in the
# sanitized build, and otherwise, on Linux, the stack protector, stack-clash
# and control-flow protection where the compiler takes them, a position
# independent executable, full RELRO with immediate binding, a
# non-executable stack, and fortification.

if(VEKO_SANITIZE)
  set(VEKO_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  target_compile_options(veko_flags INTERFACE ${VEKO_SANITIZERS})
  target_link_options(veko_flags INTERFACE ${VEKO_SANITIZERS})
elseif(VEKO_LINUX AND VEKO_GNU_LIKE)
  # Each option where this compiler and linker take it without a warning:
  # not every target has stack-clash or control-flow protection.
  foreach(option -fstack-protector-strong -fstack-clash-protection
                 -fcf-protection)
    veko_links(supported COMPILE ${option})
    if(supported)
      target_compile_options(veko_flags INTERFACE ${option})
    endif()
  endforeach()
  target_compile_options(veko_flags INTERFACE -fPIE)
  target_link_options(veko_flags INTERFACE
                      LINKER:-z,relro,-z,now,-z,noexecstack)
  # Fortification needs the optimiser. A distribution that sets it in its
  # own flags keeps its own level.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}" MATCHES
     "_FORTIFY_SOURCE")
    target_compile_definitions(veko_flags INTERFACE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endif()
