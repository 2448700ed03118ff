#include "common/memorysettings.h"

#include <malloc.h>

void keepFreedMemoryForReuse() {
  // Large blocks come from the heap, not from mappings of their own (the C library
  // still falls back to a mapping when the heap cannot grow) ...
  mallopt(M_MMAP_MAX, 0);
  // ... and freed memory at the top of the heap is kept rather than given back.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void giveFreedMemoryBack() {
  // 16 MiB, not the library's 128 KiB: the many middle-sized blocks of the solver's
  // set-up still reuse heap memory (at mesh level 9 a threshold of 1 MiB cost 6% of the
  // run in page faults, 16 MiB 3%), while the large arrays, which make the peak, go back.
  constexpr int threshold = 16 << 20;
  constexpr int mappingsAtOnce = 65536;  // the C library's own default
  mallopt(M_MMAP_MAX, mappingsAtOnce);
  mallopt(M_MMAP_THRESHOLD, threshold);
  mallopt(M_TRIM_THRESHOLD, threshold);
}
