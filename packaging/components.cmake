# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# What the executable links in besides its own code, read from dpkg at
# configure time, and the notices that say so: for every package, the
# release's source of truth on the libraries inside it.
#
# veko_components() sets VEKO_COMPONENTS, a list of "name|version|licence|
# source package|source version|Debian package" entries, one for each
# library linked into the executable, and writes it to
# ${PROJECT_BINARY_DIR}/components.json, for the release's SBOM.
# VEKO_LICENSE_EXPRESSION is the SPDX expression of the licences of
# everything in the executable.
#
# veko_notices() writes, from those entries and packaging/notices/, the
# deb's machine-readable copyright file (${PROJECT_BINARY_DIR}/copyright),
# which names the licences by their files in /usr/share/common-licenses, and
# the plain notice the other packages carry (${PROJECT_BINARY_DIR}/NOTICE),
# which holds their texts.

set(VEKO_NOTICES_DIR ${CMAKE_CURRENT_LIST_DIR}/notices)

# veko_rpm_owner(FILE PREFIX): as veko_dpkg_owner, where there is no dpkg:
# the rpm that owns FILE, from rpm's database, or NOASSERTION for each field
# where none does (the notices then name the library without its package).
function(veko_rpm_owner file prefix)
  set(fields "")
  find_program(VEKO_RPM rpm NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH
               NO_CMAKE_SYSTEM_PATH)
  if(VEKO_RPM)
    execute_process(COMMAND ${VEKO_RPM} -qf --queryformat
                            "%{NAME}|%{VERSION}-%{RELEASE}|%{SOURCERPM}" ${file}
                    OUTPUT_VARIABLE fields RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(fields "")
    endif()
  endif()
  if(fields MATCHES "^([^|]+)\\|([^|]+)\\|(.+)-([^-]+-[^-]+)\\.src\\.rpm$")
    set(${prefix}_package ${CMAKE_MATCH_1} PARENT_SCOPE)
    set(${prefix}_version ${CMAKE_MATCH_2} PARENT_SCOPE)
    set(${prefix}_source ${CMAKE_MATCH_3} PARENT_SCOPE)
    set(${prefix}_source_version ${CMAKE_MATCH_4} PARENT_SCOPE)
  else()
    foreach(field package version source source_version)
      set(${prefix}_${field} NOASSERTION PARENT_SCOPE)
    endforeach()
  endif()
endfunction()

# veko_dpkg_owner(FILE PREFIX): sets PREFIX_package, PREFIX_version,
# PREFIX_source and PREFIX_source_version for the Debian package that owns
# FILE (the source being the one its Built-Using names, where it names one);
# PREFIX_package is empty when none does.
function(veko_dpkg_owner file prefix)
  set(${prefix}_package "" PARENT_SCOPE)
  # dpkg where the PATH has it: a system without it is not Debian's.
  find_program(VEKO_DPKG_QUERY dpkg-query NO_CMAKE_PATH
               NO_CMAKE_ENVIRONMENT_PATH NO_CMAKE_SYSTEM_PATH)
  if(NOT VEKO_DPKG_QUERY)
    veko_rpm_owner(${file} owner)
    foreach(field package version source source_version)
      set(${prefix}_${field} "${owner_${field}}" PARENT_SCOPE)
    endforeach()
    return()
  endif()
  file(REAL_PATH ${file} real)
  foreach(path IN ITEMS ${file} ${real})
    cmake_path(NORMAL_PATH path)
    execute_process(COMMAND ${VEKO_DPKG_QUERY} -S ${path} OUTPUT_VARIABLE owner
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
      break()
    endif()
  endforeach()
  if(NOT status EQUAL 0)
    return()
  endif()
  # "package: path", or "package:arch: path" for a multiarch package.
  string(REGEX REPLACE ": .*" "" package "${owner}")
  execute_process(COMMAND ${VEKO_DPKG_QUERY} -W "-f=\${Version}|\${source:Package}|\${source:Version}|\${Built-Using}"
                          ${package}
                  OUTPUT_VARIABLE fields RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    return()
  endif()
  string(REPLACE "|" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 source)
  list(GET fields 2 source_version)
  # A package built from another's source says so in its own Built-Using:
  # the cross compilers' libstdc++ and libgcc come from gcc-12's, not from
  # the cross packaging's own source. That source is the code's.
  list(GET fields 3 built_using)
  if(built_using MATCHES "^([a-z0-9][a-z0-9.+-]*) \\(= ([^)]+)\\)")
    set(source ${CMAKE_MATCH_1})
    set(source_version ${CMAKE_MATCH_2})
  endif()
  string(REGEX REPLACE ":[a-z0-9]+$" "" name "${package}")
  set(${prefix}_package ${name} PARENT_SCOPE)
  set(${prefix}_version ${version} PARENT_SCOPE)
  set(${prefix}_source ${source} PARENT_SCOPE)
  set(${prefix}_source_version ${source_version} PARENT_SCOPE)
endfunction()

# veko_library_owner(LIBRARY PREFIX): veko_dpkg_owner for the file the
# compiler links for LIBRARY (libstdc++.a, say).
function(veko_library_owner library prefix)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  veko_dpkg_owner(${path} owner)
  foreach(field package version source source_version)
    set(${prefix}_${field} "${owner_${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# veko_sysroot_package(PACKAGE PREFIX): sets PREFIX_package, _version,
# _source and _source_version to PACKAGE's in the list of the packages the
# sysroot was unpacked from (its packages.json, release/sysroot.py's
# RECORD); PREFIX_package is empty where the list has no PACKAGE.
function(veko_sysroot_package package prefix)
  file(READ ${VEKO_SYSROOT}/packages.json list)
  string(JSON count LENGTH "${list}")
  set(${prefix}_package "" PARENT_SCOPE)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON name GET "${list}" ${index} package)
    if(name STREQUAL package)
      foreach(field package version source source_version)
        string(JSON value GET "${list}" ${index} ${field})
        set(${prefix}_${field} "${value}" PARENT_SCOPE)
      endforeach()
    endif()
  endforeach()
endfunction()

function(veko_components)
  set(components "")
  if(VEKO_LINUX AND VEKO_LINKAGE MATCHES "^static")
    if(VEKO_SYSROOT)
      veko_sysroot_package(libc6-dev c)
    else()
      veko_library_owner(libc.a c)
    endif()
    if(NOT c_package)
      message(FATAL_ERROR "No Debian package owns the C library linked in")
    endif()
    # The LGPL, and the licences of the objects the release's description
    # lists, which every static link takes in (the c_library test checks the
    # link map against the list): VEKO_LICENSE_glibc, the model's.
    list(APPEND components
         "glibc|${c_source_version}|${VEKO_LICENSE_glibc}|${c_source}|${c_source_version}|${c_package}")
  endif()
  # The C++ runtime: GCC's, or LLVM's where the build asks for libc++.
  set(runtime libstdc++ libgcc)
  if("${CMAKE_CXX_FLAGS}" MATCHES "-stdlib=libc\\+\\+")
    set(runtime libc++ libc++abi)
  endif()
  # The C++ runtime is linked in but where the build links it dynamically
  # (VEKO_STATIC=OFF): then the executable loads the system's at run time,
  # and the notices say so instead.
  set(runtime_linked_in FALSE)
  if(MINGW OR VEKO_LINKAGE MATCHES "^static" OR
     (VEKO_LINKAGE STREQUAL "dynamic" AND VEKO_STATIC))
    set(runtime_linked_in TRUE)
  endif()
  if(runtime_linked_in)
    foreach(library IN LISTS runtime)
      veko_library_owner(${library}.a runtime)
      if(NOT runtime_package)
        message(FATAL_ERROR "No Debian package owns the ${library}.a linked in")
      endif()
      list(APPEND components
           "${library}|${runtime_version}|${VEKO_LICENSE_${library}}|${runtime_source}|${runtime_source_version}|${runtime_package}")
    endforeach()
  endif()
  if(MINGW)
    veko_library_owner(libmingw32.a runtime)
    if(NOT runtime_package)
      message(FATAL_ERROR "No Debian package owns the MinGW-w64 runtime")
    endif()
    list(APPEND components
         "mingw-w64-runtime|${runtime_version}|${VEKO_LICENSE_mingw-w64-runtime}|${runtime_source}|${runtime_source_version}|${runtime_package}")
  endif()
  # The licence of everything inside, as an SPDX expression.
  set(licenses MIT)
  foreach(entry IN LISTS components)
    veko_component("${entry}" c)
    list(APPEND licenses "${c_license}")
  endforeach()
  list(REMOVE_DUPLICATES licenses)
  list(JOIN licenses " AND " expression)
  set(VEKO_LICENSE_EXPRESSION "${expression}" PARENT_SCOPE)
  # As JSON, which CMake writes and Python reads without a parser of ours.
  set(json "[]")
  set(index 0)
  foreach(entry IN LISTS components)
    veko_component("${entry}" c)
    set(object "{}")
    foreach(field IN ITEMS name version license source source_version package)
      string(JSON object SET "${object}" ${field} "\"${c_${field}}\"")
    endforeach()
    string(JSON json SET "${json}" ${index} "${object}")
    math(EXPR index "${index} + 1")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/components.json CONTENT "${json}\n")
  set(VEKO_COMPONENTS "${components}" PARENT_SCOPE)
endfunction()

# veko_copyright_of(FILE REGEX OUT): the first "Copyright (C) ..." statement
# of a library's own copyright file that REGEX matches, as DEP-5 writes a
# holder ("1991-2015 Free Software Foundation, Inc."), with a list of years
# made a range.
function(veko_copyright_of file regex out)
  set(${out} "" PARENT_SCOPE)
  if(NOT EXISTS ${file})
    return()
  endif()
  file(READ ${file} text)
  string(REGEX REPLACE "\n" " " text "${text}")
  string(REGEX REPLACE "  +" " " text "${text}")
  if(NOT text MATCHES "Copyright \\([Cc]\\) ([0-9][0-9, -]*[0-9]),? (${regex})")
    message(FATAL_ERROR "No copyright of ${regex} in ${file}")
  endif()
  set(years "${CMAKE_MATCH_1}")
  set(holder "${CMAKE_MATCH_2}")
  string(REGEX MATCHALL "[0-9][0-9][0-9][0-9]" all "${years}")
  list(GET all 0 first)
  list(GET all -1 last)
  if(first STREQUAL last)
    set(${out} "${first} ${holder}" PARENT_SCOPE)
  else()
    set(${out} "${first}-${last} ${holder}" PARENT_SCOPE)
  endif()
endfunction()

# veko_component(ENTRY PREFIX): splits an entry of VEKO_COMPONENTS into
# PREFIX_name, _version, _license, _source, _source_version and _package.
macro(veko_component entry prefix)
  string(REPLACE "|" ";" ${prefix}_fields "${entry}")
  list(GET ${prefix}_fields 0 ${prefix}_name)
  list(GET ${prefix}_fields 1 ${prefix}_version)
  list(GET ${prefix}_fields 2 ${prefix}_license)
  list(GET ${prefix}_fields 3 ${prefix}_source)
  list(GET ${prefix}_fields 4 ${prefix}_source_version)
  list(GET ${prefix}_fields 5 ${prefix}_package)
endmacro()

# The text between the first line matching FIRST and the first after it
# matching LAST, both included, of FILE.
function(veko_text_between file first last out)
  file(STRINGS ${file} lines)
  set(text "")
  set(inside FALSE)
  foreach(line IN LISTS lines)
    if(NOT inside AND line MATCHES "${first}")
      set(inside TRUE)
    endif()
    if(inside)
      string(APPEND text "${line}\n")
      if(line MATCHES "${last}")
        break()
      endif()
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(veko_notices)
  set(list "")
  set(texts "")
  set(paragraphs "")
  set(deb_licenses "")
  # The deb's copyright has one paragraph for usr/bin/veko, with every
  # holder and licence of what is linked into it, as the libraries' own
  # copyright files give them.
  set(holders "2026 the Veko developers")
  set(names Expat)
  set(comment "veko's own code is Expat. Linked in:")
  foreach(entry IN LISTS VEKO_COMPONENTS)
    veko_component("${entry}" c)
    string(APPEND list "- ${c_name} ${c_version}, from Debian's source package ${c_source} ${c_source_version}: ${c_license}\n")
    if(c_name STREQUAL "glibc")
      set(libc_copyright /usr/share/doc/libc6/copyright)
      if(VEKO_SYSROOT)
        set(libc_copyright ${VEKO_SYSROOT}/usr/share/doc/libc6/copyright)
      endif()
      veko_copyright_of(${libc_copyright} "Free Software Foundation, Inc\\." holder)
      list(APPEND holders ${holder})
      list(APPEND names LGPL-2.1+)
      string(APPEND comment "\n the GNU C Library ${c_version}, LGPL-2.1+")
      file(READ /usr/share/common-licenses/LGPL-2.1 lgpl)
      string(APPEND texts "\n==> The GNU Lesser General Public License, version 2.1 (glibc)\n\n${lgpl}")
      file(READ ${VEKO_NOTICES_DIR}/glibc.txt glibc_notice)
      string(CONFIGURE "${glibc_notice}" glibc_notice @ONLY)
      string(APPEND paragraphs "${glibc_notice}")
      list(APPEND deb_licenses lgpl-2.1)
      if(c_license MATCHES "BSD-3-Clause")
        list(JOIN VEKO_OBJECTS_glibc ", " objects)
        veko_copyright_of(${libc_copyright} "Regents of the University of California" holder)
        list(APPEND holders ${holder})
        list(APPEND names BSD-3-clause)
        string(APPEND comment ",\n and for its objects ${objects} BSD-3-clause")
        file(READ ${VEKO_NOTICES_DIR}/glibc-bsd.txt bsd)
        string(APPEND paragraphs "\nOf the GNU C Library, the objects ${objects} come from code of\n4.4 BSD, which is also under the licence below, as glibc's file LICENSES\nsays.\n")
        string(APPEND texts "\n==> The licence of glibc's code from 4.4 BSD (${objects}), as glibc's LICENSES has it\n\n${bsd}")
        string(REGEX REPLACE "\n+$" "" VEKO_GLIBC_BSD "${bsd}")
        string(REPLACE "\n" "\n " VEKO_GLIBC_BSD "${VEKO_GLIBC_BSD}")
        string(REPLACE "\n \n" "\n .\n" VEKO_GLIBC_BSD "${VEKO_GLIBC_BSD}")
        string(REPLACE "\n \n" "\n .\n" VEKO_GLIBC_BSD "${VEKO_GLIBC_BSD}")
        list(APPEND deb_licenses bsd-3-clause)
      endif()
      string(APPEND comment ";\n its complete source is the release's glibc-${c_version}-source.tar")
    elseif(c_name MATCHES "^lib(stdc\\+\\+|gcc)$")
      if(NOT exception)
        set(copyright /usr/share/doc/${c_package}/copyright)
        veko_copyright_of(${copyright} "Free Software Foundation, Inc\\." holder)
        list(APPEND holders ${holder})
        list(APPEND names "GPL-3+ with GCC-exception-3.1")
        string(APPEND comment "\n libstdc++ and libgcc of GCC ${c_version},\n GPL-3+ with GCC-exception-3.1")
        # Debian's copyright file of the package holds the exception's
        # text; a system without one is pointed to the text's home.
        if(EXISTS ${copyright})
          veko_text_between(${copyright} "^GCC RUNTIME LIBRARY EXCEPTION"
                            "requirements of the license of GCC" exception)
          if(NOT exception)
            message(FATAL_ERROR "No GCC Runtime Library Exception in ${copyright}")
          endif()
        else()
          set(exception "GCC RUNTIME LIBRARY EXCEPTION, Version 3.1:\nhttps://www.gnu.org/licenses/gcc-exception-3.1.html\n")
        endif()
        string(APPEND texts "\n==> The GCC Runtime Library Exception, version 3.1 (libstdc++, libgcc)\n\n${exception}")
        file(READ ${VEKO_NOTICES_DIR}/gcc.txt text)
        string(APPEND paragraphs "${text}")
        # Indented, with its blank lines as " .", for the deb's copyright.
        string(REGEX REPLACE "\n+$" "" VEKO_GCC_EXCEPTION "${exception}")
        string(REPLACE "\n" "\n " VEKO_GCC_EXCEPTION "${VEKO_GCC_EXCEPTION}")
        # (Twice: a match takes the line feed the next one starts with.)
        string(REPLACE "\n \n" "\n .\n" VEKO_GCC_EXCEPTION "${VEKO_GCC_EXCEPTION}")
        string(REPLACE "\n \n" "\n .\n" VEKO_GCC_EXCEPTION "${VEKO_GCC_EXCEPTION}")
        list(APPEND deb_licenses gcc-exception)
      endif()
    elseif(c_name STREQUAL "mingw-w64-runtime")
      file(READ ${VEKO_NOTICES_DIR}/mingw-w64.txt text)
      string(APPEND paragraphs "${text}")
      file(READ /usr/share/doc/${c_package}/copyright mingw)
      string(APPEND texts "\n==> The licences of MinGW-w64 (${c_package}'s copyright file)\n\n${mingw}")
    endif()
  endforeach()
  set(deb_files "")
  if(VEKO_COMPONENTS)
    list(REMOVE_DUPLICATES holders)
    list(JOIN holders "\n " holders)
    list(JOIN names " and " names)
    set(deb_files "\nFiles: usr/bin/veko\nCopyright: ${holders}\nLicense: ${names}\nComment: ${comment}\n")
  endif()
  set(VEKO_NOTICE_INTRO "The executable also contains these libraries, linked in\nstatically, each under its own licence:")
  if(NOT list)
    set(VEKO_NOTICE_INTRO "The executable contains no other code: it is linked\ndynamically, and loads the system's C++ runtime and C library when it runs.")
  else()
    string(PREPEND texts "\nThe licences' texts follow.\n")
  endif()
  set(VEKO_NOTICE_LIST "${list}")
  set(VEKO_NOTICE_TEXTS "${texts}")
  set(VEKO_NOTICE_PARAGRAPHS "${paragraphs}")
  configure_file(${VEKO_NOTICES_DIR}/NOTICE.in ${PROJECT_BINARY_DIR}/NOTICE @ONLY)

  # The deb's copyright: veko's own, then a paragraph for each library
  # linked in and the licences they name.
  set(VEKO_DEB_FILES "${deb_files}")
  set(VEKO_DEB_LICENSES "")
  foreach(license IN LISTS deb_licenses)
    file(READ ${VEKO_NOTICES_DIR}/${license}.deb text)
    string(CONFIGURE "${text}" text @ONLY)
    string(APPEND VEKO_DEB_LICENSES "\n${text}")
  endforeach()
  configure_file(${VEKO_NOTICES_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
endfunction()
