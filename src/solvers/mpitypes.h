#pragma once

#include <mpi.h>

/// The MPI datatype of T, for the messages of a distributed run.
template <class T>
MPI_Datatype mpiTypeOf();
template <>
inline MPI_Datatype mpiTypeOf<double>() {
  return MPI_DOUBLE;
}
template <>
inline MPI_Datatype mpiTypeOf<int>() {
  return MPI_INT;
}
template <>
inline MPI_Datatype mpiTypeOf<long long>() {
  return MPI_LONG_LONG;
}
