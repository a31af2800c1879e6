#include "core/engine/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/engine/engine_test_support.h"
#include "core/foundation/unique_fd.h"

namespace larkwell {
namespace {

using testing::kClock;
using testing::standinEnvironment;
using testing::standinPath;

ChildProcess::Options standinWith(const Json& script) {
  return {standinPath(), {}, standinEnvironment(script)};
}

// Looks until `pred` holds, at most kPatience; for a state nothing announces.
template <class Pred>
bool pollUntil(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The output handler is held until the child has been reaped: the exit is
// reported only once what the child wrote has been handed on, however late
// its reader runs.
TEST(ChildProcessOutput, WhatTheChildWroteBeforeItEndedComesBeforeItsExit) {
  std::atomic<ChildProcess*> process = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::string received;
  std::optional<std::string> receivedAtExit;
  ChildProcess::Handlers handlers;
  handlers.onStdout = [&](std::string_view bytes) {
    pollUntil([&] { return process != nullptr && !process.load()->running(); });
    std::lock_guard lock(mutex);
    received.append(bytes);
  };
  handlers.onExit = [&](ChildExit) {
    std::lock_guard lock(mutex);
    receivedAtExit = received;
    changed.notify_all();
  };
  auto child = ChildProcess::spawn(
      standinWith(Json{{"stdout", {"the last words\n"}}, {"exitAtStart", {{"code", 0}}}}),
      std::move(handlers), kClock);
  process = child.get();
  std::unique_lock lock(mutex);
  ASSERT_TRUE(
      changed.wait_for(lock, testing::kPatience, [&] { return receivedAtExit.has_value(); }));
  EXPECT_EQ(receivedAtExit, "the last words\n");
}

// The engine's parent is killed outright; the engine, scripted to stay when
// its input closes, goes too. The parent is a process of its own, so the test
// survives.
TEST(ChildProcessLife, AChildThatIgnoresItsClosedInputEndsWithItsKilledParent) {
  PipeFds report = makePipe();
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    try {
      auto engine = ChildProcess::spawn(standinWith(Json{{"stayOnEof", true}}), {}, kClock);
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

  ASSERT_EQ(::kill(parent, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  ASSERT_TRUE(WIFSIGNALED(status));

  pollfd ended{watch.get(), POLLIN, 0};
  const int timeout = static_cast<int>(std::chrono::milliseconds(testing::kPatience).count());
  const int ready = ::poll(&ended, 1, timeout);
  EXPECT_EQ(ready, 1) << "the engine outlived its parent";
  if (ready != 1) ::syscall(SYS_pidfd_send_signal, watch.get(), SIGKILL, nullptr, 0);
}

}  // namespace
}  // namespace larkwell
