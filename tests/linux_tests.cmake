# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# The Linux build's own tests, natively and for a cross-compiled target.

# The hardening, read off the linked executable and the project's own
# objects with pyelftools, which reads any architecture's ELF files. A
# static build of a listed target must be linked as the list says.
set(expected_linkage ${VEKO_LINKAGE})
if(VEKO_STATIC AND VEKO_TARGET_LINKAGE)
  set(expected_linkage ${VEKO_TARGET_LINKAGE})
endif()
if(VEKO_GNU_LIKE)
  veko_python_with(ELF_PYTHON elftools)
  if(ELF_PYTHON)
    add_test(NAME elf_hardening
             COMMAND ${ELF_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_hardening.py
                     $<TARGET_FILE:veko> ${expected_linkage}
                     ${PROJECT_BINARY_DIR}/compile_commands.json
                     ${VEKO_MAP} ${PROJECT_SOURCE_DIR})
  else()
    veko_missing("Python's elftools (python3-pyelftools)")
  endif()
endif()

# No instruction of the project's own above the target's baseline, where
# its emulator's model would still run one.
if(VEKO_GNU_LIKE AND VEKO_DEBIAN_ARCH AND NOT VEKO_SANITIZE)
  find_program(OBJDUMP NAMES ${CMAKE_OBJDUMP} objdump)
  if(OBJDUMP)
    add_test(NAME baseline_instructions
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_baseline.sh
                     ${OBJDUMP} ${VEKO_MAP}
                     ${VEKO_DEBIAN_ARCH})
  else()
    veko_missing("objdump")
  endif()
endif()

# The C library linked in: a cross build's from its sysroot, a native one's
# from the system, where the compiler finds it; none in a dynamic build.
if(VEKO_GNU_LIKE AND VEKO_LINKAGE)
  set(c_headers /usr/include)
  if(VEKO_LINKAGE STREQUAL "dynamic")
    set(c_library none)
    if(CMAKE_CROSSCOMPILING)
      set(c_headers /usr/${VEKO_TRIPLE}/include)
    endif()
  elseif(VEKO_SYSROOT)
    set(c_library ${VEKO_SYSROOT_LIB})
    set(c_headers ${VEKO_SYSROOT}/usr/include)
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a
                    OUTPUT_VARIABLE c_library OUTPUT_STRIP_TRAILING_WHITESPACE)
    cmake_path(GET c_library PARENT_PATH c_library)
  endif()
  # The compilers' dependency files of the executable's objects say which
  # C headers they read.
  add_test(NAME c_library
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_c_library.sh
                   ${VEKO_MAP} ${c_library}
                   "${VEKO_OBJECTS_glibc}"
                   ${c_headers} ${PROJECT_BINARY_DIR} ${CMAKE_MAKE_PROGRAM})
endif()

# The command-line table on the baseline CPU models the other tests do not
# run on: natively, every model of the target's row, under its qemu;
# cross-compiled, the models after the first, which the emulator runs.
if(VEKO_DEBIAN_ARCH AND Python3_FOUND AND TARGET_RUNS)
  set(models ${VEKO_CPUS})
  set(qemu ${VEKO_EMULATOR})
  if(CMAKE_CROSSCOMPILING)
    list(POP_FRONT models)
  else()
    find_program(VEKO_QEMU qemu-${VEKO_QEMU_ARCH}-static)
    set(qemu ${VEKO_QEMU})
    if(NOT VEKO_QEMU)
      veko_missing("qemu-${VEKO_QEMU_ARCH}-static, which runs veko on the baseline CPU,")
      set(models "")
    endif()
  endif()
  foreach(model IN LISTS models)
    string(MAKE_C_IDENTIFIER "${model}" name)
    add_test(NAME cli_cases_on_${name}
             COMMAND ${CLI_RUNNER} ${CLI_CASES} ${PLATFORM_CASES}
                     -- ${qemu} -cpu ${model} $<TARGET_FILE:veko>)
  endforeach()
endif()

if(CMAKE_CROSSCOMPILING)
  veko_not_here("memcheck and the write count"
                "which run on the build machine's own executable")
  return()
endif()

# memcheck cannot follow the start-up of a static C library: it takes the
# library's own TLS and malloc set-up for reads of uninitialised memory. It
# checks the same code linked dynamically instead, compiled from the same
# sources with the same flags, but for debugging information valgrind 3.19
# can read: clang writes DWARF 5 for -g, which valgrind gives up on.
find_program(VALGRIND valgrind)
if(VALGRIND)
  veko_command_sources(sources)
  add_executable(veko_memcheck ${sources})
  target_include_directories(veko_memcheck PRIVATE
    $<TARGET_PROPERTY:veko_core,INCLUDE_DIRECTORIES>)
  target_link_libraries(veko_memcheck PRIVATE veko_flags)
  target_compile_options(veko_memcheck PRIVATE
                         $<$<CXX_COMPILER_ID:Clang>:-gdwarf-4>)
  # Its compilations of the sources stay out of the compile commands, so
  # that clang-tidy reads each source once, as veko's.
  set_target_properties(veko_memcheck PROPERTIES EXPORT_COMPILE_COMMANDS OFF)
  add_test(NAME memcheck
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/memcheck.sh ${VALGRIND}
                   $<TARGET_FILE:veko_memcheck>)
else()
  veko_missing("valgrind")
endif()

# Each message reaches its stream in one write, so that runs sharing one
# standard error or one log do not cut into each other's lines.
find_program(STRACE strace)
if(STRACE)
  add_test(NAME one_write_per_message
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_writes.sh ${STRACE}
                   $<TARGET_FILE:veko>)
else()
  veko_missing("strace")
endif()
