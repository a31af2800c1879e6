#pragma once
// How the framework reports product analytics without knowing who sends them.
// The core service, the scheduler and the runtime hold an AnalyticsSending and
// call it after their work is done; the analytics client implements it (with
// its catalogue check and gate), and tests record what was captured. Nothing
// here fails for the caller: an event that may not be sent is dropped.

#include <exception>
#include <map>
#include <optional>
#include <string>

#include "core/contract/analytics_catalog.h"

namespace larkwell {

// An error that carries a longer diagnostic text besides its message (the engine
// supervisor's report of an unexpected exit, for one). Error reports send that
// text as the stack text. Mixed into an exception type alongside std::exception.
class DiagnosableError {
 public:
  virtual ~DiagnosableError() = default;
  // Absent or empty when there is nothing more to say.
  virtual std::optional<std::string> diagnostics() const = 0;
};

class AnalyticsSending {
 public:
  virtual ~AnalyticsSending() = default;

  // Whether analytics may be sent at all under the current settings.
  virtual bool isEnabled() const = 0;
  // Queues one usage event after the catalogue check and the gate; returns at
  // once, any thread. An event that fails either is dropped.
  virtual void capture(AnalyticsEvent event, std::map<std::string, AnalyticsValue> props) = 0;
  // Reports an error as the "$exception" event, its texts redacted.
  virtual void captureError(const std::exception& error, bool handled) = 0;
  // Hands everything queued to the delivery target and returns when the target
  // is done with it.
  virtual void flush() = 0;
};

}  // namespace larkwell
