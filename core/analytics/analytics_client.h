#pragma once
// The framework's front door for product analytics. A caller hands it one event
// of the analytics catalogue with a few typed properties; the client adds the
// standard properties ("source", "environment", "app_version", "os", "arch"),
// checks the event against the catalogue, asks the gate whether anything may be
// sent, keeps accepted events in memory and hands whole batches to its delivery
// target: a transport function when one is given, otherwise a sink.
//
// Flushing: 20 queued events, or any "$exception", start a flush at once;
// otherwise the first event of a quiet spell schedules one flush after the
// flush delay, which takes everything queued by then. Flushes run as tasks on
// the given executor; flush() may also be called directly and returns when the
// target is done. Events live only in memory: whatever is queued when the
// process ends is lost, so the owner flushes before it stops.
//
// Every method may be called from any thread. Each lock is held only to copy or
// change its value, never across a call to the sink or the transport, and no two
// are held together.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analytics/analytics_config.h"
#include "core/contract/analytics_sending.h"
#include "core/foundation/clock.h"
#include "core/foundation/executors.h"
#include "core/foundation/json.h"
#include "core/foundation/locked.h"

namespace larkwell {

// One queued event as it goes to the delivery target.
struct AnalyticsWireEvent {
  std::string event;       // the catalogue's wire name
  std::string distinctId;  // the install identifier
  std::string timestamp;   // "2026-11-24T09:30:00.000Z"
  std::map<std::string, AnalyticsValue> properties;

  bool operator==(const AnalyticsWireEvent&) const = default;
  // {"distinct_id","event","properties","timestamp"}, each property as its bare
  // JSON value.
  Json toJson() const;
};

// A delivery target behind the client. The telemetry kit's sink implements it:
// apply starts, opts in or opts out the kit by the gate's decision; send hands
// one batch on and returns when it is done. Neither reports failure: retries
// and persistence belong to the target.
class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;
  virtual void apply(const AnalyticsConfig& config, bool enabled) = 0;
  virtual void send(const std::vector<AnalyticsWireEvent>& events) = 0;
};

// The target of a build without the telemetry kit: it sends nothing.
class DiscardingAnalyticsSink final : public AnalyticsSink {
 public:
  void apply(const AnalyticsConfig&, bool) override {}
  void send(const std::vector<AnalyticsWireEvent>&) override {}
};

class AnalyticsClient final : public AnalyticsSending {
 public:
  using WireEvent = AnalyticsWireEvent;
  // Takes one batch; must be safe to call from any task.
  using Transport = std::function<void(const std::vector<WireEvent>&)>;
  // Told of every event dropped after capture was called: the event's wire name
  // and why (the catalogue's problems, or the gate's reason). For development
  // logs; it never changes what is sent and must not call the client back.
  using DropLog =
      std::function<void(const std::string& event, const std::vector<std::string>& reasons)>;

  struct Options {
    // The folder replaced by "~" in error texts; absent means the user's home
    // folder ($HOME, else the password database).
    std::optional<std::string> home;
    DropLog onDropped;
  };

  // With a transport the client has no sink, whatever `sink` is; without one it
  // keeps `sink`, or makes a DiscardingAnalyticsSink when none is given, and
  // tells it the gate's decision for `config` before returning. `tasks` runs
  // the flush tasks and `clock` times the flush delay (monotonic); both must
  // outlive the client.
  AnalyticsClient(AnalyticsConfig config, std::chrono::milliseconds flushDelay, Transport transport,
                  std::shared_ptr<AnalyticsSink> sink, Executor& tasks, const AppClock& clock,
                  Options options = {});
  // Cuts a pending delayed flush short (it still flushes what is queued) and
  // waits for every flush task started by the client.
  ~AnalyticsClient() override;
  AnalyticsClient(const AnalyticsClient&) = delete;
  AnalyticsClient& operator=(const AnalyticsClient&) = delete;

  // The gate's answer for the current settings.
  bool isEnabled() const override;
  std::string reason() const;
  AnalyticsConfig config() const;

  // Changes the settings in place. When the gate then says no, everything
  // queued is dropped; a client with a sink tells it the new decision.
  void update(const std::function<void(AnalyticsConfig&)>& mutate);

  void capture(AnalyticsEvent event, std::map<std::string, AnalyticsValue> props) override;

  // Reports the error as "$exception": its dynamic type's name (namespaces left
  // out, at most 80 characters), its what() redacted to at most 500 characters,
  // `handled`, and, for a DiagnosableError with diagnostics, that text redacted
  // to at most 3991 characters as "exception_stack". Flushes at once.
  void captureError(const std::exception& error, bool handled) override;
  // The same for an error that is not an exception (the engine supervisor's
  // exit report), given by its type name, description and diagnostics.
  void captureError(std::string_view typeName, std::string_view description,
                    const std::optional<std::string>& diagnostics, bool handled);

  void flush() override;

 private:
  void startTask(Task task);
  void dropped(const std::string& event, const std::vector<std::string>& reasons) const;

  Locked<AnalyticsConfig> config_;
  Locked<std::vector<WireEvent>> queue_;
  Locked<bool> flushScheduled_;
  const Transport transport_;
  const std::shared_ptr<AnalyticsSink> sink_;
  const std::chrono::milliseconds flushDelay_;
  Executor& tasks_;
  const AppClock& clock_;
  const std::optional<std::string> home_;
  const DropLog onDropped_;

  // Flush tasks in flight, and the signal that cuts a delayed flush's sleep.
  std::mutex tasksMutex_;
  std::condition_variable tasksChanged_;
  std::size_t tasksInFlight_ = 0;
  bool closing_ = false;
};

}  // namespace larkwell
