# Optional solvers of the reduced system, each detected on its own. A build without
# one still builds and runs the others; asking for a missing one at run time names
# the Debian package that provides it.
#
#   POISSON_HAVE_CHOLMOD  CHOLMOD's supernodal Cholesky (SuiteSparse), through Eigen's
#                         CholmodSupport; fast with an optimised BLAS such as OpenBLAS
#   POISSON_HAVE_HYPRE    hypre's conjugate gradients with BoomerAMG, on one or several
#                         MPI ranks (hypre needs MPI, so both are found together)
#
# The external headers are SYSTEM includes: their warnings are not ours.

find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse)
find_library(CHOLMOD_LIBRARY cholmod)
# SuiteSparse's own configuration (its memory functions), which CHOLMOD is built on.
find_library(SUITESPARSECONFIG_LIBRARY suitesparseconfig)
# The OpenMP runtime CHOLMOD's loops run on, to set how many threads they take. Only its
# library is linked: our own code is not compiled for OpenMP.
find_package(OpenMP COMPONENTS CXX)
if(CHOLMOD_INCLUDE_DIR AND CHOLMOD_LIBRARY AND SUITESPARSECONFIG_LIBRARY AND OpenMP_CXX_FOUND)
  target_include_directories(poissonlib SYSTEM PRIVATE ${CHOLMOD_INCLUDE_DIR})
  target_link_libraries(poissonlib PRIVATE ${CHOLMOD_LIBRARY} ${SUITESPARSECONFIG_LIBRARY}
                                           ${OpenMP_CXX_LIBRARIES})
  target_compile_definitions(poissonlib PRIVATE POISSON_HAVE_CHOLMOD)
  message(STATUS "Solver cholmod: ${CHOLMOD_LIBRARY}")
else()
  message(STATUS "Solver cholmod: not built (CHOLMOD not found; Debian: libsuitesparse-dev)")
endif()

find_path(HYPRE_INCLUDE_DIR HYPRE.h PATH_SUFFIXES hypre)
find_library(HYPRE_LIBRARY HYPRE)
# Only MPI's C interface is used: its deprecated C++ bindings (which mpi.h pulls into C++
# unless told not to) would bring a library of their own.
set(MPI_CXX_SKIP_MPICXX ON)
find_package(MPI COMPONENTS CXX)
if(HYPRE_INCLUDE_DIR AND HYPRE_LIBRARY AND MPI_CXX_FOUND)
  target_include_directories(poissonlib SYSTEM PRIVATE ${HYPRE_INCLUDE_DIR})
  target_link_libraries(poissonlib PRIVATE ${HYPRE_LIBRARY} MPI::MPI_CXX)
  target_compile_definitions(poissonlib PRIVATE POISSON_HAVE_HYPRE)
  message(STATUS "Solver amg: ${HYPRE_LIBRARY} with MPI ${MPI_CXX_VERSION}")
else()
  message(STATUS "Solver amg: not built (hypre or MPI not found; Debian: libhypre-dev)")
endif()
