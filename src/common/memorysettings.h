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

/// The other way, for a process whose peak memory matters more than the page faults: a
/// block of 16 MiB or more is mapped on its own and given back when freed, and freed
/// memory at the top of the heap is given back too. (The C library would otherwise raise
/// its mapping threshold to the largest block freed, up to 32 MiB, and keep the smaller
/// blocks' freed memory in the heap; and SuperLU_DIST, loaded with hypre, turns mappings
/// off altogether when it is loaded.) Call it once at the start of the program.
void giveFreedMemoryBack();
