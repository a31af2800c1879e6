#include "telemetry/telvar_sink.h"

#include <future>

#include "core/foundation/http_client.h"

namespace larkwell::telvar {

TelvarSink::TelvarSink(std::optional<std::filesystem::path> storageDirectory, Telvar& kit)
    : storageDirectory_(std::move(storageDirectory)), kit_(kit) {}

Config TelvarSink::kitConfig(const AnalyticsConfig& config) const {
  Config settings(config.key.value_or(""), config.host.value_or(""));
  // Crash stacks and sessions from this build are Linux's: the labels say so.
  settings.service = "linux";
  settings.environment = wireString(config.environment);
  settings.release = "larkwell-linux@" + config.appVersion;
  settings.inAppIncludes = {"LarkwellCore"};
  settings.crashReporting = true;
  settings.metricKit = false;
  settings.captureLifecycleEvents = false;
  settings.replay.enabled = true;
  // The privacy settings promise that usage data never carries post text,
  // media or handles: replay covers every text input and image.
  settings.replay.maskAllTextInputs = true;
  settings.replay.maskAllImages = true;
  settings.replay.maskSandboxedViews = true;
  settings.storageDirectory = storageDirectory_;
  return settings;
}

void TelvarSink::apply(const AnalyticsConfig& config, bool enabled) {
  const bool complete =
      config.key && config.host && config.installId && HttpClient::isPermittedAddress(*config.host);
  if (enabled && complete) {
    const Flags before = state_.withLock([](Flags& flags) {
      const Flags was = flags;
      flags = Flags{true, false};
      return was;
    });
    if (!before.started) {
      kit_.start(kitConfig(config));
      // Also clears an opt-out the kit stored in an earlier run.
      kit_.optIn();
    } else if (before.optedOut) {
      kit_.optIn();
    }
    kit_.syncIdentity(*config.installId, std::nullopt, std::nullopt, false);
    return;
  }
  const bool optOut = state_.withLock([](Flags& flags) {
    if (!flags.started || flags.optedOut) return false;
    flags.optedOut = true;
    return true;
  });
  if (optOut) kit_.optOut();
}

void TelvarSink::send(const std::vector<AnalyticsWireEvent>& events) {
  for (const auto& event : events) {
    Json props = Json::object();
    for (const auto& [name, value] : event.properties) {
      if (const auto* text = value.text())
        props[name] = *text;
      else if (const auto* number = value.number())
        props[name] = *number;
      else if (const auto* flag = value.flag())
        props[name] = *flag;
    }
    if (event.event != "$exception") {
      kit_.capture(event.event, props);
      continue;
    }
    const auto property = [&](const char* name) -> const AnalyticsValue* {
      const auto it = event.properties.find(name);
      return it == event.properties.end() ? nullptr : &it->second;
    };
    const auto* handledValue = property("handled");
    const bool handled = handledValue && handledValue->flag() && *handledValue->flag();
    const auto* typeValue = property("exception_type");
    const std::string type = typeValue && typeValue->text() && !typeValue->text()->empty()
                                 ? *typeValue->text()
                                 : "Error";
    const auto* messageValue = property("exception_message");
    const std::string message =
        messageValue && messageValue->text() ? *messageValue->text() : std::string();
    kit_.captureError(KitError(type, 0, message), handled ? Level::error : Level::fatal, props,
                      Telvar::Tags{{"source", "app"}});
  }
  // The completion runs when the upload run ends (at once before the kit
  // starts); a kit torn down first breaks the promise, which ends the wait too.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  kit_.flush([done] { done->set_value(); });
  finished.wait();
}

}  // namespace larkwell::telvar
