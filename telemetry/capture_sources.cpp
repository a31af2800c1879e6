#include "telemetry/capture_sources.h"

#include <execinfo.h>

namespace larkwell::telvar {

std::vector<uint64_t> returnAddresses(int skip) {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  std::vector<uint64_t> addresses;
  // One more for this function's own frame.
  for (int i = skip + 1; i < count; ++i)
    addresses.push_back(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frames[i])));
  return addresses;
}

}  // namespace larkwell::telvar
