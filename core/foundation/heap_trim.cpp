#include "core/foundation/heap_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace larkwell::HeapTrim {

void releaseFreePages() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void keepLargeBlocksApart() {
#if defined(__GLIBC__)
  // The one place the process sets the allocator's threshold, and it is never
  // raised later: a large block given pages of its own goes back the moment it
  // is freed, whether it held an agent's line or a large read's buffer, where
  // a raised threshold leaves each such block in a thread's arena until a trim. The price: each
  // such block is mapped afresh. Set explicitly, the threshold also stops moving on its own.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBuffer));
#endif
}

void mergeSmallBlocksAtOnce() {
#if defined(__GLIBC__)
  mallopt(M_MXFAST, 0);
#endif
}

void setUpForApplication() {
  // Blocks of a megabyte or more, such as an agent's long request, go back to
  // the system as soon as they are freed.
  keepLargeBlocksApart();
  // Worker threads' small blocks, once freed, let their arenas shrink: a sort
  // of the list on the pool's threads leaves no memory behind.
  mergeSmallBlocksAtOnce();
}

}  // namespace larkwell::HeapTrim
