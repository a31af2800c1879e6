#pragma once
// ExitGuard: the end for the ways a process ends without its event loop.
// Qt's X11 platform calls exit(1) when its connection to the display breaks
// (the X server went away, the person logged out), and a fatal Qt message (or
// a warning or critical that QT_FATAL_WARNINGS or QT_FATAL_CRITICALS makes
// fatal) aborts. An orderly stop is unsound on both paths: exit() runs every
// exit handler, the latest registered first (OpenSSL's, lazy statics'), while
// the core's threads still serve agents, and a fatal message may come from the
// very thread such a stop would wait on.
//
// So the end is crash-only, as a kill would be: the store commits each write
// whole before it is acknowledged, the engine dies with its parent, a start
// replaces a stale socket, and the telemetry queue is on disk. While a guard is
// armed:
// - exit(), from any thread, removes the guard's files (the agents' socket and
//   discovery file, the hand-off socket) and ends the process at once with its
//   status, 1 in place of 0. No exit handler runs, and no thread meets what
//   one would destroy.
// - a fatal message removes the same files; Qt then aborts as it always does,
//   which keeps a crash a crash (its report, its signal).
// A second exit() or fatal message on another thread while one end runs waits
// for that end. With no guard armed, exit() is the C library's.
//
// This works because exit_guard.cpp defines exit() for the whole program (the
// executable exports it, so Qt's libraries call it too); see there.
//
// Threads: made, armed and destroyed on the main thread, one at a time; the end
// runs on whichever thread calls exit() or logs the fatal message, once.

#include <QtGlobal>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace larkwell {

class ExitGuard {
 public:
  // Follows Qt's messages from here on, to tell which one is fatal: made before
  // the first message Qt may count (the application's construction).
  ExitGuard();
  // Disarms; the process then ends as it would have.
  ~ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

  // From now on an end without the event loop removes `files` first; arm only
  // once the process owns them (it holds the data folder). `whileEnding` runs
  // on the ending thread before the files go: tests hold an end open with it.
  void arm(const std::vector<std::filesystem::path>& files, std::function<void()> whileEnding = {});

  // The end for exit(status): returns only when no guard is armed.
  static void onExit(int status);

  // Tests: how many threads wait for another thread's end.
  static int TEST_endsWaiting();

 private:
  static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
  void removeFiles() const;

  std::vector<std::string> files_;
  std::function<void()> whileEnding_;
};

}  // namespace larkwell
