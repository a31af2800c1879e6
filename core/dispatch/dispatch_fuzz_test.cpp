/*
 * Runs the shared fuzz body as an ordinary test, over seed files and their fixed mutations and
 * over a grid of methods and parameter shapes. Both tests go through run(), which fails on any
 * broken promise the body reports. The requests share one service for the whole process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/contract/api_methods.h"
#include "core/dispatch/dispatch_fuzz_test_support.h"

namespace larkwell {
namespace {

// Binary mode keeps line feeds and zero bytes exactly as stored.
std::vector<std::string> corpus() {
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(LW_DISPATCH_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    inputs.push_back(bytes.str());
  }
  return inputs;
}

void run(const std::string& input) {
  const auto problem =
      testing::dispatchFuzzInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  // PrintToString escapes unprintable bytes, so a failing input can be copied from the output.
  EXPECT_EQ(problem, std::nullopt) << ::testing::PrintToString(input);
}

// The fuzz body over its seeds and fixed mutations of them: every cut, and
// every byte replaced by a few others. The fuzzer itself runs in clang builds.
TEST(DispatchFuzzCorpus, TheSeedsAndTheirMutationsKeepTheDispatchersPromises) {
  const auto seeds = corpus();
  // Without seeds the loops would pass having tested nothing.
  ASSERT_FALSE(seeds.empty());
  for (const std::string& seed : seeds) {
    run(seed);
    // Cuts start at the empty input; the whole seed has already run. A 20-byte seed gives 1 + 20 +
    // 7 * 20 = 161 runs.
    for (size_t cut = 0; cut < seed.size(); ++cut) run(seed.substr(0, cut));
    for (size_t at = 0; at < seed.size(); ++at)
      for (const char byte : {'\0', '"', '{', '[', '\n', '\xff', '9'}) {
        std::string mutated = seed;
        mutated[at] = byte;
        run(mutated);
      }
  }
}

TEST(DispatchFuzzCorpus, EveryMethodTakesOddParametersUnderBothDispatchers) {
  const std::vector<std::optional<std::string>> shapes = {
      std::nullopt, "{}", "[]", "null", "0", "\"x\"", "{\"postId\":[]}", "{", "\xc3"};
  for (const auto& row : kCoreMethods)
    for (const bool user : {false, true})
      for (const auto& params : shapes)
        run(testing::dispatchFuzzRequest(user, row.wireName, params));
}

}  // namespace
}  // namespace larkwell
