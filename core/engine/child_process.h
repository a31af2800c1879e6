#pragma once
// A child process on Linux whose standard input, output and error are pipes.
//
// - Forked by its waiter thread (below) and given a parent-death signal
//   (SIGKILL), so it ends with the application even when that is killed
//   outright and the child ignores its closed input and SIGTERM. Every pipe end is opened
//   close-on-exec; in the child the three pipes become descriptors 0, 1 and 2 and every descriptor
//   above 2 is closed, every signal has its default disposition and the signal
//   mask is empty, whatever the parent had.
// - One reader thread per output stream hands the bytes to its handler as they
//   arrive. stopReading() ends both readers without waiting for end-of-file, which
//   matters when a grandchild (a browser) keeps the pipes open.
// - One waiter thread watches the process through a pidfd and reaps only this
//   child (waitid on its pidfd), never any other child of the application.
// - Signals go through the pidfd, so a process identifier reused after the exit
//   is never signalled.
// - Destroying the handle stops the readers and, when the process still runs,
//   kills and reaps it: nothing of it outlives its owner.
//
// Handlers run on the reader and waiter threads; they must accept calls from any
// thread and may destroy the handle.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/clock.h"

namespace larkwell {

// How a process ended: its exit code, or the signal number when a signal ended it.
struct ChildExit {
  int32_t status = 0;
  bool signaled = false;
  bool operator==(const ChildExit&) const = default;
};

class ChildProcess {
 public:
  struct Options {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // without the program name
    // The child's whole environment; absent means the application's own.
    std::optional<std::map<std::string, std::string>> environment;
  };

  struct Handlers {
    std::function<void(std::string_view bytes)> onStdout;
    std::function<void()> onStdoutEnd;  // end-of-file on standard output
    std::function<void(std::string_view bytes)> onStderr;
    std::function<void()> onStderrEnd;  // end-of-file on standard error
    // Once, after the process was reaped and what it wrote before its end was
    // handed to the output handlers (at most a few seconds for a stuck handler).
    std::function<void(ChildExit)> onExit;
  };

  enum class WriteResult { ok, timedOut, failed };

  // Launches the executable. Throws std::system_error when it cannot be launched
  // (missing file, no permission, no resources); nothing is then left behind.
  // Deadlines are readings of `clock`, which must outlive the process handle.
  static std::unique_ptr<ChildProcess> spawn(const Options& options, Handlers handlers,
                                             const AppClock& clock);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const;
  // True until the process has been reaped.
  bool running() const;
  std::optional<ChildExit> exitStatus() const;

  // Writes all bytes to the child's standard input before the deadline. Writes of
  // concurrent callers never interleave. timedOut: the pipe stayed full (or
  // another writer held it) until the deadline; when part of the bytes went out,
  // the input is closed, since the stream is no longer framed. failed: the input
  // is closed or the child stopped reading.
  WriteResult writeInput(std::string_view bytes, MonotonicTime deadline);
  // Closes the write end of standard input; later calls do nothing.
  void closeInput();

  // Sends a signal through the pidfd; false when the process has already ended.
  bool sendSignal(int signal);
  // After `grace`, sends SIGTERM if the process still runs, and SIGKILL when it
  // still runs `killAfter` later. Returns at once; a later request replaces an
  // earlier one only when it is due sooner.
  void terminateAfter(std::chrono::milliseconds grace, std::chrono::milliseconds killAfter);

  // Waits until the process has been reaped or the deadline has passed.
  bool waitForExit(MonotonicTime deadline) const;
  // Waits until both output streams have reached end-of-file (or their readers
  // were stopped) or the deadline has passed.
  bool waitForOutputEnd(MonotonicTime deadline) const;
  // Ends both readers without waiting for end-of-file; no handler runs after.
  void stopReading();

  struct Impl;

 private:
  explicit ChildProcess(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace larkwell
