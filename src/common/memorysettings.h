#pragma once

/// The stages hand the linear system on by copy: hundreds of megabytes on large meshes.
/// By default the C library maps every large block afresh and unmaps it when freed, so
/// each copy faults in new pages (several microseconds per page). This keeps freed
/// memory in the heap instead, so later copies reuse pages that are already mapped.
/// Call it once at the start of the program.
void keepFreedMemoryForReuse();
