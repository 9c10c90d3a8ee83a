# The Windows executable's tests. They run it through the toolchain's
# emulator (wine), where its line feeds arrive as CR LF.
find_program(WINE_PROGRAM NAMES ${CMAKE_CROSSCOMPILING_EMULATOR})
if(NOT WINE_PROGRAM)
  veko_missing("The emulator (${CMAKE_CROSSCOMPILING_EMULATOR})")
elseif(Python3_FOUND)
  set(WINE_RUNNER Python3::Interpreter ${CLI_RUNNER} --wine --crlf)
  add_test(NAME cli_cases_wine
           COMMAND ${WINE_RUNNER} ${CLI_CASES}
                   ${CMAKE_CURRENT_SOURCE_DIR}/cli_cases_windows.json
                   -- ${WINE_PROGRAM} $<TARGET_FILE:veko>)
  # The round trip's sample, checked on the target itself: the program prints
  # how many values matched, which the case table expects.
  add_executable(veko_sample_check sample_check.cc round_trip.cc)
  target_link_libraries(veko_sample_check PRIVATE veko_core)
  if(MINGW)
    target_link_options(veko_sample_check PRIVATE -static)
  endif()
  add_test(NAME sample_check_wine
           COMMAND ${WINE_RUNNER}
                   ${CMAKE_CURRENT_SOURCE_DIR}/sample_check_cases.json
                   -- ${WINE_PROGRAM} $<TARGET_FILE:veko_sample_check>)
endif()

# pefile may be installed for another Python than the one found first (as
# Debian's python3-pefile is for the system's), so the first python3 on the
# PATH that has it checks the executable.
set(PEFILE_PYTHON "")
set(candidates ${Python3_EXECUTABLE})
cmake_path(CONVERT "$ENV{PATH}" TO_CMAKE_PATH_LIST path_dirs)
foreach(dir IN LISTS path_dirs)
  list(APPEND candidates ${dir}/python3)
endforeach()
foreach(python IN LISTS candidates)
  if(EXISTS ${python})
    execute_process(COMMAND ${python} -c "import pefile"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(PEFILE_PYTHON ${python})
      break()
    endif()
  endif()
endforeach()
if(PEFILE_PYTHON)
  add_test(NAME windows_exe_resources
           COMMAND ${PEFILE_PYTHON}
                   ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_exe.py
                   $<TARGET_FILE:veko> ${PROJECT_VERSION})
else()
  veko_missing("Python's pefile")
endif()
