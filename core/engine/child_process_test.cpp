#include "core/engine/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "core/engine/engine_test_support.h"
#include "core/foundation/clock.h"
#include "core/foundation/unique_fd.h"

namespace larkwell {
namespace {

using testing::kClock;
using testing::standinEnvironment;
using testing::standinPath;

// Whether `pid` ignores `signal`, from its SigIgn mask in /proc.
bool ignoresSignal(pid_t pid, int signal) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) != 0) continue;
    const auto mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1U;
  }
  return false;
}

struct OrphanCase {
  const char* name;
  Json script;
};

void PrintTo(const OrphanCase& c, std::ostream* os) {
  *os << c.name;
}

class ChildProcessLife : public ::testing::TestWithParam<OrphanCase> {};

// The engine's parent is killed outright; the engine, scripted to stay when
// its input closes (and even to ignore SIGTERM), goes too. The parent is a
// process of its own, so the test survives it.
TEST_P(ChildProcessLife, AChildThatIgnoresItsClosedInputEndsWithItsKilledParent) {
  const Json& script = GetParam().script;
  PipeFds report = makePipe();
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    try {
      auto engine =
          ChildProcess::spawn({standinPath(), {}, standinEnvironment(script)}, {}, kClock);
      const pid_t pid = engine->pid();
      if (::write(report.write.get(), &pid, sizeof pid) != sizeof pid) ::_exit(3);
      for (;;) ::pause();
    } catch (...) {
      ::_exit(2);
    }
  }
  report.write.reset();
  pid_t engine = -1;
  ASSERT_EQ(::read(report.read.get(), &engine, sizeof engine), ssize_t(sizeof engine));
  // Opened while its parent still holds it, so the number is the engine's.
  const UniqueFd watch(static_cast<int>(::syscall(SYS_pidfd_open, engine, 0)));
  ASSERT_TRUE(watch);
  // A parent killed before the engine ignores SIGTERM would prove nothing.
  if (script.value("ignoreSigterm", false)) {
    const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
    while (!ignoresSignal(engine, SIGTERM) && std::chrono::steady_clock::now() < deadline) {
      pollfd ended{watch.get(), POLLIN, 0};
      if (::poll(&ended, 1, 10) != 0) break;
    }
    ASSERT_TRUE(ignoresSignal(engine, SIGTERM)) << "the engine never ignored SIGTERM";
  }

  ASSERT_EQ(::kill(parent, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  ASSERT_TRUE(WIFSIGNALED(status));

  pollfd ended{watch.get(), POLLIN, 0};
  const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(testing::kPatience);
  const int ready = ::poll(&ended, 1, static_cast<int>(patience.count()));
  EXPECT_EQ(ready, 1) << "the engine outlived its parent";
  if (ready != 1) ::syscall(SYS_pidfd_send_signal, watch.get(), SIGKILL, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ChildProcessLife,
                         ::testing::Values(OrphanCase{"StaysOnEof", Json{{"stayOnEof", true}}},
                                           OrphanCase{
                                               "StaysOnEofAndIgnoresSigterm",
                                               Json{{"stayOnEof", true}, {"ignoreSigterm", true}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Output the process wrote right before its exit reaches its handler before the
// exit is reported, however slowly the handler takes it: otherwise a reply
// followed by the exit is lost to the exit (its call fails as "exited").
TEST(ChildProcessOutput, WhatTheProcessWroteBeforeItsExitIsHandledBeforeTheExit) {
  struct Row {
    const char* name;
    Json script;
    bool onStderr;
  };
  const std::vector<Row> rows = {
      {"standard output", Json{{"stdout", {"last words\n"}}, {"exitAtStart", {{"code", 0}}}},
       false},
      {"standard error", Json{{"stderr", "last words\n"}, {"exitAtStart", {{"code", 0}}}}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::mutex mutex;
    std::condition_variable exited;
    std::string received;
    std::optional<std::string> receivedAtExit;
    const auto onData = [&](std::string_view bytes) {
      // A slow handler: the exit is all but certain to come while it works.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::lock_guard lock(mutex);
      received.append(bytes);
    };
    ChildProcess::Handlers handlers;
    (row.onStderr ? handlers.onStderr : handlers.onStdout) = onData;
    handlers.onExit = [&](ChildExit) {
      std::lock_guard lock(mutex);
      receivedAtExit = received;
      exited.notify_all();
    };
    auto process =
        ChildProcess::spawn({standinPath(), {}, standinEnvironment(row.script)}, handlers, kClock);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        exited.wait_for(lock, testing::kPatience, [&] { return receivedAtExit.has_value(); }));
    EXPECT_EQ(*receivedAtExit, "last words\n");
  }
}

// A scheduled termination is sent when the clock reaches it, however far off
// it was when the waiter last looked: the clock wakes the waiter as it moves.
// The grace and kill delays never pass in real time.
TEST(ChildProcessTermination, ScheduledSignalsFollowTheClock) {
  struct Row {
    const char* name;
    Json script;
    std::chrono::hours advance;
    int signal;
  };
  const std::vector<Row> rows = {
      {"terminated", Json{{"stayOnEof", true}}, std::chrono::hours(1), SIGTERM},
      {"killed when it ignores the termination", Json{{"stayOnEof", true}, {"ignoreSigterm", true}},
       std::chrono::hours(2), SIGKILL},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ManualClock clock(Timestamp{0});
    std::mutex mutex;
    std::condition_variable exited;
    std::optional<ChildExit> exit;
    ChildProcess::Handlers handlers;
    handlers.onExit = [&](ChildExit e) {
      std::lock_guard lock(mutex);
      exit = e;
      exited.notify_all();
    };
    auto process =
        ChildProcess::spawn({standinPath(), {}, standinEnvironment(row.script)}, handlers, clock);
    if (row.signal == SIGKILL) {
      // The termination must find the signal already ignored.
      const auto giveUp = std::chrono::steady_clock::now() + testing::kPatience;
      while (!ignoresSignal(process->pid(), SIGTERM)) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp);
        std::this_thread::yield();
      }
    }
    process->terminateAfter(std::chrono::hours(1), std::chrono::hours(1));
    clock.advance(row.advance);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(exited.wait_for(lock, testing::kPatience, [&] { return exit.has_value(); }));
    EXPECT_TRUE(exit->signaled);
    EXPECT_EQ(exit->status, row.signal);
  }
}

}  // namespace
}  // namespace larkwell
