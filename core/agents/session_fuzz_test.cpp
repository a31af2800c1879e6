#include "core/agents/session_fuzz_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace larkwell {
namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(LW_SESSION_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    inputs.push_back(bytes.str());
  }
  return inputs;
}

void run(const std::string& input) {
  const auto problem =
      testing::sessionFuzzInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  EXPECT_EQ(problem, std::nullopt) << input.substr(0, 200);
}

// The fuzz body over its seeds and fixed mutations of them: cuts, and bytes
// replaced by a few others, which among them close the deep seeds early and open
// them further. A deep seed repeats itself, so it is cut and changed at a few
// hundred places spread over it. The fuzzer itself runs in clang builds.
TEST(SessionFuzzCorpus, TheSeedsAndTheirMutationsKeepTheSessionsPromises) {
  const auto seeds = corpus();
  ASSERT_GE(seeds.size(), 7u);
  for (const std::string& seed : seeds) {
    run(seed);
    const size_t step = seed.size() / 200 + 1;
    for (size_t cut = 0; cut < seed.size(); cut += step) run(seed.substr(0, cut));
    for (size_t at = 0; at < seed.size(); at += step)
      for (const char byte : {'\0', '"', '\\', '{', '[', ']', '\n'}) {
        std::string mutated = seed;
        mutated[at] = byte;
        run(mutated);
      }
  }
}

}  // namespace
}  // namespace larkwell
