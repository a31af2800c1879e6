#pragma once
// The settings' "Developer Apps" tab: every developer app in use with its
// accounts, its posts of the last and next 24 hours, its usage counters with
// their limits, and the pauses imposed on it. Read-only; it reads the list
// each time it is shown.

#include <QWidget>

#include <functional>

#include "core/contract/developer_app_usage.h"
#include "core/foundation/clock.h"

class QVBoxLayout;

namespace larkwell {

class AppModel;

// "5 minutes ago", "yesterday": the time relative to now in the user's locale.
std::string relativeTime(Timestamp at, Timestamp now);

class DeveloperAppsSettings final : public QWidget {
  Q_OBJECT
 public:
  DeveloperAppsSettings(AppModel& model, std::function<void()> openAccounts,
                        const AppClock* clock = nullptr, QWidget* parent = nullptr);
  // Reads the list again (as showing the tab does).
  void reload();
  const std::vector<DeveloperAppUsage>& apps() const { return apps_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();

  AppModel& model_;
  std::function<void()> openAccounts_;
  const AppClock* clock_;
  std::vector<DeveloperAppUsage> apps_;
  QVBoxLayout* sections_;
};

}  // namespace larkwell
