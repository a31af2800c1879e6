#pragma once
// TelvarSink: the analytics client's delivery target, which ties product
// analytics to the telemetry kit. The first time the gate allows analytics it
// starts the kit (once a process) with settings derived from the analytics
// settings; afterwards it opts the kit out and back in as the gate's decision
// changes, keeps the kit's distinct id equal to the install identifier, and
// turns every analytics batch into kit captures followed by a kit flush.
// While analytics has never been allowed, no kit call is made at all: no
// crash reporter, replay or upload runs.
//
// Settings count as missing (the kit does not start) without a key, a host
// that HttpClient would send to, or an install identifier.
//
// apply and send may be called from any thread but never from the kit's queue.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/analytics/analytics_client.h"
#include "core/foundation/locked.h"
#include "telemetry/telvar.h"

namespace larkwell::telvar {

class TelvarSink final : public AnalyticsSink {
 public:
  // `storageDirectory`: the kit's folder ("telvar" in the data folder);
  // absent: Context::defaultDirectory(). `kit` must outlive the sink.
  explicit TelvarSink(std::optional<std::filesystem::path> storageDirectory = std::nullopt,
                      Telvar& kit = Telvar::shared());

  void apply(const AnalyticsConfig& config, bool enabled) override;
  // Returns when the kit's flush that follows the captures has ended.
  void send(const std::vector<AnalyticsWireEvent>& events) override;

  // The kit's settings for analytics settings that have a key and a host:
  // service "linux", release "larkwell-linux@<version>", crash reporting on,
  // lifecycle events and system diagnostics off, session replay on with every
  // text input and image masked.
  Config kitConfig(const AnalyticsConfig& config) const;

 private:
  struct Flags {
    bool started = false;
    bool optedOut = false;
  };

  const std::optional<std::filesystem::path> storageDirectory_;
  Telvar& kit_;
  Locked<Flags> state_;
};

}  // namespace larkwell::telvar
