#include "common/memorysettings.h"

#include <malloc.h>

void keepFreedMemoryForReuse() {
  // Large blocks come from the heap, not from mappings of their own (the C library
  // still falls back to a mapping when the heap cannot grow) ...
  mallopt(M_MMAP_MAX, 0);
  // ... and freed memory at the top of the heap is kept rather than given back.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}
