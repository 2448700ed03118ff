#pragma once

/// Starts the program again, with the same arguments, with the C library's allocator set
/// to ask for transparent huge pages (2 MiB), when the kernel gives them only on request
/// and the setting is not made yet. The C library reads that setting only at start. A
/// large mesh touches gigabytes of fresh memory; on 4 KiB pages each page costs a fault,
/// a quarter of the run's time at mesh level 9. A user's own GLIBC_TUNABLES that names
/// glibc.malloc.hugetlb is kept as it is. Returns, without restarting, when the restart
/// is not needed or not possible. Call it before the program writes anything or starts a
/// thread.
void restartWithHugePages(char** argv);

/// The stages allocate and free large blocks in turn (the reduced matrix, dense load
/// vectors, the solver's work arrays): hundreds of megabytes on large meshes. By default
/// the C library maps every large block afresh and unmaps it when freed, so each new block
/// faults in fresh pages (several microseconds per page). This keeps freed memory in the
/// heap instead, so later blocks reuse pages that are already mapped. Call it once at the
/// start of the program.
void keepFreedMemoryForReuse();
