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
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBuffer));
#endif
}

}  // namespace larkwell::HeapTrim
