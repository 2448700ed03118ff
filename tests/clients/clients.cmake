# Tests that open the solver's result files in their real clients: GNU Octave
# runs the MATLAB reader, plotting function and example script of
# Matlab_Postprocessing/, VTK's own legacy reader (Debian's python3-vtk9) opens
# the VTK file and its XML reader the same result as .pvtu files (one piece, and
# three pieces of a run on three MPI ranks), and
# scripts/render draws it. `scripts/install-deps test` installs them. Each test
# runs its program in a scratch working directory.

set(CLIENT_DRIVER ${CMAKE_CURRENT_LIST_DIR}/run_client.sh)
# The VTK XML files of a run on three ranks, where the build has MPI's launcher.
set(CLIENT_LAUNCHER "")
if(POISSON_HAVE_MPI AND POISSON_HAVE_HYPRE AND MPIEXEC_EXECUTABLE)
  set(CLIENT_LAUNCHER ${MPIEXEC_EXECUTABLE})
endif()
if(TARGET meshgen)
  set(CLIENT_MESHGEN $<TARGET_FILE:meshgen>)
else()
  set(CLIENT_MESHGEN meshgen-not-built)
endif()

add_test(NAME clients.octave_reader_reads_and_rejects_hand_written_files
         COMMAND ${CLIENT_DRIVER} reader)
set(CLIENT_TESTS clients.octave_reader_reads_and_rejects_hand_written_files)

# add_client_test(label client program type degree level [extra...]): one run of
# `program` opened in `client` (octave, vtk, vtu or example); extra arguments go to the
# client.
function(add_client_test label client program type degree level)
  set(name "_2D")
  if(type STREQUAL "0")
    string(APPEND name "_quad")
  else()
    string(APPEND name "_tri")
  endif()
  if(degree STREQUAL "1")
    string(APPEND name "_lin")
  else()
    string(APPEND name "_quad")
  endif()
  set(test clients.${label}${name}_Mesh${level})
  add_test(NAME ${test}
           COMMAND ${CLIENT_DRIVER} ${client} $<TARGET_FILE:${program}> ${CLIENT_MESHGEN}
                   ${type} ${degree} ${level} ${ARGN})
  set(CLIENT_TESTS ${CLIENT_TESTS} ${test} PARENT_SCOPE)
endfunction()

foreach(codes "0 1" "0 2" "1 1" "1 2")
  string(REPLACE " " ";" codes "${codes}")
  list(GET codes 0 type)
  list(GET codes 1 degree)
  string(REPLACE ";" "_" suffix "${codes}")
  foreach(client octave vtk)
    add_client_test(${client}_reads ${client} poisson ${type} ${degree} 2)
  endforeach()
  add_client_test(vtu_reads vtu poisson ${type} ${degree} 2 ${CLIENT_LAUNCHER})
endforeach()

# The configured run, and the example script where it reads the configured
# run's file (quadratic triangles, level 5).
foreach(client octave vtk)
  add_client_test(${client}_reads_configured_run ${client} poisson ${POISSON_ELEM_TYPE} ${POISSON_ELEM_DEGREE} ${POISSON_MESH_LEVEL})
endforeach()
if("${POISSON_ELEM_TYPE} ${POISSON_ELEM_DEGREE} ${POISSON_MESH_LEVEL}" STREQUAL "1 2 5")
  add_client_test(example_script_plots example poisson 1 2 5)
endif()

# scripts/render draws a small run of each element as a PNG (VTK under a virtual display)
# and refuses files it cannot draw. One test draws them all, one after the other, so that
# no two virtual displays start at once.
add_test(NAME clients.render_draws_every_element_and_refuses_bad_files
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_render.py
                 $<TARGET_FILE:poisson> ${PROJECT_SOURCE_DIR}/scripts/render)
list(APPEND CLIENT_TESTS clients.render_draws_every_element_and_refuses_bad_files)

set_tests_properties(${CLIENT_TESTS} PROPERTIES LABELS clients TIMEOUT 600)
