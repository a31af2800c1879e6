#pragma once
// The telemetry kit follows the application's life: once per launch it sends
// "Application Installed" (first run), "Application Updated" (another version
// or build than the last launch) and "Application Opened"; activation and
// resignation leave breadcrumbs; termination records the background step and
// uploads what is queued, waiting at most 2 seconds. The launch events need
// Config::captureLifecycleEvents; the breadcrumbs and the upload happen always.
//
// Linux has no application notifications the kit could observe, so the
// application tells the kit (through the facade) when it becomes active,
// resigns and quits.

#include <chrono>

namespace larkwell::telvar {

class Client;

class Lifecycle {
 public:
  // Schedules the launch events on the client's queue. The client must
  // outlive the observer.
  explicit Lifecycle(Client& client);

  void didBecomeActive();
  void willResignActive();
  // Blocks the calling thread until the upload ends or `limit` has passed;
  // never call it from the client's queue.
  void willTerminate(std::chrono::milliseconds limit = std::chrono::seconds(2));

 private:
  Client& client_;
};

}  // namespace larkwell::telvar
