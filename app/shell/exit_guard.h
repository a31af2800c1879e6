#pragma once
// ExitGuard: the end for the ways a process ends without its event loop.
// Qt's X11 platform calls exit(1) when its connection to the display breaks
// (the X server went away, the person logged out), and a fatal Qt message (or
// a warning or critical that QT_FATAL_WARNINGS or QT_FATAL_CRITICALS makes
// fatal), a failed assert and std::terminate abort. An orderly stop is unsound
// on these paths: exit() runs every exit handler, the latest registered first
// (OpenSSL's, lazy statics'), while the core's threads still serve agents, and
// an abort may come from the very thread such a stop would wait on.
//
// So the end is crash-only, as a kill would be: the store commits each write
// whole before it is acknowledged, the engine dies with its parent, a start
// replaces a stale socket, and the telemetry queue is on disk. While a guard is
// armed, in the process that armed it:
// - a call of exit() that reaches the program's own exit() (see below), from
//   any thread, removes the guard's files (the agents' socket and discovery
//   file, the hand-off socket) and ends the process at once with its status, 1
//   in place of 0. No exit handler runs, and no thread meets what one would
//   destroy. A second exit() on another thread while one end runs waits for
//   that end.
// - SIGABRT, from any thread and whatever raised it (abort() after a fatal Qt
//   message, a failed assert, std::terminate), removes the same files, hands
//   the signal to the handler installed before the guard's (a crash reporter)
//   and then ends the process by it as it would have, which keeps a crash a
//   crash (its report, its signal). Only unlink() runs there, on paths
//   prepared when the guard was armed.
// With no guard armed, or in a process forked from the one that armed it (a
// child's exit or abort never removes its parent's files), exit() is the C
// library's and SIGABRT ends the process as before.
//
// What it does not cover: exit() calls that never reach the program's exit().
// The C library's own calls do not (err(), errx(), error() and the like call
// its exit() directly), nor does a library loaded with RTLD_DEEPBIND, which
// finds the C library's exit() before the program's; neither does
// quick_exit(), nor the end of the last thread through pthread_exit(), nor a
// return from main(). On those paths the C library runs its exit handlers and
// the files stay, as after a kill, until the next start replaces them.
//
// This works because exit_guard.cpp defines exit() for the whole program (the
// executable exports it, so Qt's libraries call it too); see there.
//
// Threads: made, armed and destroyed on the main thread, one at a time; the end
// runs on whichever thread calls exit() or gets SIGABRT, once.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace larkwell {

class ExitGuard {
 public:
  ExitGuard() = default;
  // Disarms; the process then ends as it would have.
  ~ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

  // From now on an end without the event loop removes `files` first (an abort
  // the first eight, each shorter than PATH_MAX); arm only once the process
  // owns them (it holds the data folder). `whileEnding` runs on the ending
  // thread of an exit() before the files go: tests hold an end open with it.
  void arm(const std::vector<std::filesystem::path>& files, std::function<void()> whileEnding = {});

  // The end for exit(status): returns only when no guard is armed in this
  // process.
  static void onExit(int status);

  // Tests: how many threads wait for another thread's end.
  static int TEST_endsWaiting();

 private:
  void removeFiles() const;

  std::vector<std::string> files_;
  std::function<void()> whileEnding_;
};

}  // namespace larkwell
