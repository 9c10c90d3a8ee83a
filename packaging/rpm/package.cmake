# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Run by cpack's External generator, in a release's build of a target with
# an rpm architecture: the rpm of this build, from the one rpm recipe
# (veko.spec beside this file) as its source rpm makes it, with the C
# library the build linked. rpmbuild knows none of Debian's packages, so no
# build requirement is checked. The recipe unpacks the release's source
# tarball, which CPACK_VEKO_RPM_SOURCES holds.
set(dir ${CPACK_VEKO_BINARY_DIR})
set(arch ${CPACK_VEKO_RPM_ARCH})
set(topdir ${CPACK_TOPLEVEL_DIRECTORY}/rpm)
set(defines --define "_topdir ${topdir}" --define "_sourcedir ${CPACK_VEKO_RPM_SOURCES}"
            --define "veko_build_dir ${dir}" --define "packager ${CPACK_PACKAGE_CONTACT}")
file(STRINGS ${dir}/components.txt components REGEX "^glibc[|]")
if(components MATCHES "^glibc[|]([^|]+)[|]")
  list(APPEND defines --define "veko_glibc_version ${CMAKE_MATCH_1}")
endif()
if(CPACK_PACKAGE_HOMEPAGE_URL)
  list(APPEND defines --define "veko_homepage ${CPACK_PACKAGE_HOMEPAGE_URL}")
endif()
execute_process(COMMAND rpmbuild -bb --nodeps --target ${arch} ${defines}
                        ${CPACK_VEKO_SOURCE_DIR}/packaging/rpm/veko.spec
                WORKING_DIRECTORY ${dir} RESULT_VARIABLE status)
set(rpm ${topdir}/RPMS/${arch}/veko-${CPACK_PACKAGE_VERSION}-1.${arch}.rpm)
if(NOT status EQUAL 0 OR NOT EXISTS ${rpm})
  message(FATAL_ERROR "rpmbuild made no ${rpm}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${rpm})
