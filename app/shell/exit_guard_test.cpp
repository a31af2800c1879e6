// The ways out that bypass the event loop: an exit() (Qt's X11 platform on a
// lost display) or a fatal Qt message runs the guard's stop first; an exit then
// ends the process with its status, 1 in place of 0. Without a guard, or once
// it is gone, the process ends as it would have.

#include "app/shell/exit_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;

TEST(ExitGuard, RunsItsStopBeforeTheProcessEnds) {
  struct Case {
    const char* name;
    bool armed;
    std::function<void()> end;
    std::function<bool(int)> status;
  };
  const Case cases[] = {
      {"exit(0): the stop, then status 1", true, [] { std::exit(0); },
       ::testing::ExitedWithCode(1)},
      {"exit(3): the stop, status kept", true, [] { std::exit(3); }, ::testing::ExitedWithCode(3)},
      {"fatal message: the stop, then the abort", true, [] { qFatal("fatal in the test"); },
       ::testing::KilledBySignal(SIGABRT)},
      {"guard gone: exit(0) as usual", false, [] { std::exit(0); }, ::testing::ExitedWithCode(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path marker = dir.path() / "stopped";
    EXPECT_EXIT(
        {
          std::optional<ExitGuard> guard;
          guard.emplace([&marker] { std::ofstream(marker) << "stopped"; });
          if (!c.armed) guard.reset();
          c.end();
        },
        c.status, "");
    EXPECT_EQ(fs::exists(marker), c.armed);
  }
}

}  // namespace
}  // namespace larkwell
