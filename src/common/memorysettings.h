#pragma once

/// The stages allocate and free large blocks in turn (the reduced matrix, dense load
/// vectors, the solver's work arrays): hundreds of megabytes on large meshes. By default
/// the C library maps every large block afresh and unmaps it when freed, so each new block
/// faults in fresh pages (several microseconds per page). This keeps freed memory in the
/// heap instead, so later blocks reuse pages that are already mapped. Call it once at the
/// start of the program.
void keepFreedMemoryForReuse();
