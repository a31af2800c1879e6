// libFuzzer entry: arbitrary requests to the dispatcher (see
// dispatch_fuzz_test_support.h for the input's form). A broken promise aborts,
// so the fuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

#include "core/dispatch/dispatch_fuzz_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto problem = larkwell::testing::dispatchFuzzInput(data, size)) {
    std::fprintf(stderr, "dispatch fuzz: %s\n", problem->c_str());
    std::abort();
  }
  return 0;
}
