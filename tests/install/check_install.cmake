# The installation of the suite as a user makes it: cmake --install of the
# build into a fresh folder, then the installed programs run from its bin/
# in a working folder of their own, the refinement program reading the
# magnetic-group database of the installation through QUELMARK.
#
# cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch folder> -DEXAMPLES=<examples> -P check_install.cmake

foreach(var BUILD_DIR WORK_DIR EXAMPLES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=...")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

set(expected bin/quelmark bin/dravik Databases/magnetic_data.txt Databases/PIR_data.txt)
# krsl_info is installed when the build has made it.
if(EXISTS ${BUILD_DIR}/examples/krsl_info)
  list(APPEND expected bin/krsl_info)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the installation has no ${f}")
  endif()
endforeach()

# Runs an installed program in a folder of its own with the example files,
# standard input empty, QUELMARK naming the installation; the run must end
# with status 0 and write the line `tail`.
function(run_installed name program tail)
  set(dir ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${dir})
  foreach(f ${ARGN})
    file(COPY ${EXAMPLES}/${f} DESTINATION ${dir})
  endforeach()
  list(GET ARGN 0 first)
  get_filename_component(code ${first} NAME_WE)
  set(args ${code})
  list(LENGTH ARGN n)
  if(n GREATER 1)
    list(GET ARGN 1 data)
    list(APPEND args ${data})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QUELMARK=${prefix} ${prefix}/bin/${program} ${args}
                  WORKING_DIRECTORY ${dir} INPUT_FILE /dev/null
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "bin/${program} ${args} ended with status ${rc}:\n${out}\n${err}")
  endif()
  string(FIND "${out}" "${tail}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "bin/${program} ${args} did not write \"${tail}\":\n${out}")
  endif()
  message(STATUS "bin/${program} ${args}: status 0, \"${tail}\"")
endfunction()

# The magnetic phase of a group of the database: bin/ and Databases/ together.
run_installed(fe_afm_mag quelmark " => Normal end, final calculations and writing..." fe_afm_mag.pcr fe_afm_mag.xy)
run_installed(p222_k0 dravik " => Normal End ... Results in file: p222_k0.dvk" p222_k0.krl)
