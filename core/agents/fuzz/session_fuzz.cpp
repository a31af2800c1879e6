// libFuzzer entry: arbitrary lines on one agent connection (see
// session_fuzz_test_support.h for the input's form). A broken promise aborts,
// so the fuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

#include "core/agents/session_fuzz_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto problem = larkwell::testing::sessionFuzzInput(data, size)) {
    std::fprintf(stderr, "session fuzz: %s\n", problem->c_str());
    std::abort();
  }
  return 0;
}
