#pragma once
// NoAppUpdater: the app updater of builds without an update feed (every Linux
// build: there is no self-update framework). It reports the running version as
// "unavailable" and does nothing when asked to check or install.

#include <string>
#include <utility>

#include "core/contract/updaters.h"

namespace larkwell {

class NoAppUpdater final : public AppUpdating {
 public:
  static constexpr std::string_view kDetail = "This build has no update feed (development build).";
  static constexpr std::string_view kInstallAnswer = "This build has no update feed.";

  explicit NoAppUpdater(std::string version) : version_(std::move(version)) {}

  UpdateComponentStatus status() const override {
    UpdateComponentStatus s;
    s.component = UpdateComponent::app;
    s.current = version_;
    s.state = UpdateState::unavailable;
    s.detail = std::string(kDetail);
    return s;
  }
  void check() override {}
  std::string install() override { return std::string(kInstallAnswer); }
  bool automaticChecks() const override { return false; }
  void setAutomaticChecks(bool) override {}
  std::optional<Timestamp> lastCheckedAt() const override { return std::nullopt; }

 private:
  std::string version_;
};

}  // namespace larkwell
