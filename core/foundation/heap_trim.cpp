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

}  // namespace larkwell::HeapTrim
