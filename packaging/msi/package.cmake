# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT

# Run by cpack's External generator in a Windows build: the installer of the
# folder the zip holds, staged by cpack as it stages the zip's
# (release msi), named after the zip. Its times are SOURCE_DATE_EPOCH's,
# as the zip's are, or else now.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP now "%s" UTC)
  set(ENV{SOURCE_DATE_EPOCH} ${now})
endif()
set(folder ${CPACK_TEMPORARY_DIRECTORY})
if(NOT EXISTS ${folder}/veko.exe)
  message(FATAL_ERROR "cpack staged no veko.exe in ${folder}")
endif()
set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(COMMAND ${CPACK_VEKO_PYTHON} -I ${CPACK_VEKO_SOURCE_DIR}/release msi
                        ${folder} ${CPACK_VEKO_TARGET} ${msi} ${CPACK_PACKAGE_CONTACT}
                        ${CPACK_PACKAGE_HOMEPAGE_URL}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${msi})
  message(FATAL_ERROR "release msi made no ${msi}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
