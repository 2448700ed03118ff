# Optional solvers of the reduced system and the MPI that amg runs on, each found on its
# own and each with its own switch. A build without one compiles a stand-in source in
# its place, which reports the solver missing and names the Debian package to install;
# everything else builds and runs as before.
#
#   POISSON_WITH_CHOLMOD  CHOLMOD's supernodal Cholesky (SuiteSparse), through Eigen's
#                         CholmodSupport; fast with an optimised BLAS such as OpenBLAS
#   POISSON_WITH_MPI      MPI, for the runs of amg on one or several ranks
#   POISSON_WITH_HYPRE    hypre's conjugate gradients with BoomerAMG (needs MPI)
#
# The external headers are SYSTEM includes: their warnings are not ours.

option(POISSON_WITH_CHOLMOD "Build the cholmod solver when CHOLMOD is installed" ON)
option(POISSON_WITH_MPI "Build with MPI when it is installed" ON)
option(POISSON_WITH_HYPRE "Build the amg solver when hypre (and MPI) are installed" ON)

# How a missing optional library is reported at configure time.
function(poisson_report_missing what switch package)
  if(${switch})
    message(STATUS "${what}: not built (not found; Debian: ${package})")
  else()
    message(STATUS "${what}: not built (${switch} is OFF)")
  endif()
endfunction()

set(POISSON_HAVE_CHOLMOD OFF)
if(POISSON_WITH_CHOLMOD)
  find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse)
  find_library(CHOLMOD_LIBRARY cholmod)
  # SuiteSparse's own configuration (its memory functions), which CHOLMOD is built on.
  find_library(SUITESPARSECONFIG_LIBRARY suitesparseconfig)
  # The OpenMP runtime CHOLMOD's loops run on, to set how many threads they take. Only
  # its library is linked: our own code is not compiled for OpenMP.
  find_package(OpenMP COMPONENTS CXX)
  if(CHOLMOD_INCLUDE_DIR AND CHOLMOD_LIBRARY AND SUITESPARSECONFIG_LIBRARY AND OpenMP_CXX_FOUND)
    set(POISSON_HAVE_CHOLMOD ON)
  endif()
endif()
if(POISSON_HAVE_CHOLMOD)
  target_sources(poissonlib PRIVATE ${PROJECT_SOURCE_DIR}/src/cholmodsolver.cpp)
  target_include_directories(poissonlib SYSTEM PRIVATE ${CHOLMOD_INCLUDE_DIR})
  target_link_libraries(poissonlib PRIVATE ${CHOLMOD_LIBRARY} ${SUITESPARSECONFIG_LIBRARY}
                                           ${OpenMP_CXX_LIBRARIES})
  message(STATUS "Solver cholmod: ${CHOLMOD_LIBRARY}")
else()
  target_sources(poissonlib PRIVATE ${PROJECT_SOURCE_DIR}/src/cholmodmissing.cpp)
  poisson_report_missing("Solver cholmod" POISSON_WITH_CHOLMOD
                         "libsuitesparse-dev libopenblas-dev")
endif()

set(POISSON_HAVE_MPI OFF)
if(POISSON_WITH_MPI)
  # Only MPI's C interface is used: its deprecated C++ bindings (which mpi.h pulls into
  # C++ unless told not to) would bring a library of their own.
  set(MPI_CXX_SKIP_MPICXX ON)
  find_package(MPI COMPONENTS CXX)
  if(MPI_CXX_FOUND)
    set(POISSON_HAVE_MPI ON)
  endif()
endif()
if(POISSON_HAVE_MPI)
  target_sources(poissonlib PRIVATE ${PROJECT_SOURCE_DIR}/src/mpisession.cpp)
  target_link_libraries(poissonlib PRIVATE MPI::MPI_CXX)
  message(STATUS "MPI: ${MPI_CXX_VERSION}, launcher ${MPIEXEC_EXECUTABLE}")
else()
  target_sources(poissonlib PRIVATE ${PROJECT_SOURCE_DIR}/src/mpimissing.cpp)
  poisson_report_missing("MPI" POISSON_WITH_MPI "libopenmpi-dev openmpi-bin")
endif()

set(POISSON_HAVE_HYPRE OFF)
if(POISSON_WITH_HYPRE AND POISSON_HAVE_MPI)
  find_path(HYPRE_INCLUDE_DIR HYPRE.h PATH_SUFFIXES hypre)
  find_library(HYPRE_LIBRARY HYPRE)
  if(HYPRE_INCLUDE_DIR AND HYPRE_LIBRARY)
    set(POISSON_HAVE_HYPRE ON)
  endif()
endif()
if(POISSON_HAVE_HYPRE)
  target_sources(poissonlib PRIVATE ${PROJECT_SOURCE_DIR}/src/amgsolver.cpp)
  target_include_directories(poissonlib SYSTEM PRIVATE ${HYPRE_INCLUDE_DIR})
  target_link_libraries(poissonlib PRIVATE ${HYPRE_LIBRARY})
  message(STATUS "Solver amg: ${HYPRE_LIBRARY}")
else()
  target_sources(poissonlib PRIVATE ${PROJECT_SOURCE_DIR}/src/amgmissing.cpp)
  if(POISSON_WITH_HYPRE AND NOT POISSON_HAVE_MPI)
    message(STATUS "Solver amg: not built (hypre needs MPI, which this build has not)")
  else()
    poisson_report_missing("Solver amg" POISSON_WITH_HYPRE "libhypre-dev")
  endif()
endif()
