#pragma once
// The settings window: six tabs (General, Accounts, Developer Apps, Agents,
// Updates, Privacy) at a fixed 700 by 580, with the application's toast over
// its bottom edge, so the outcome of a tab's action shows while the window is
// in front. It opens on the tab that LW_DEBUG_SETTINGS_TAB names, read once
// when the window is built; any other value opens General. Each tab loads
// what it shows when it is shown. Escape and Ctrl+W close it.

#include <QWidget>

#include "app/settings/settings_tabs.h"

class QTabWidget;

namespace larkwell {

class ToastView;

class SettingsWindow final : public QWidget {
  Q_OBJECT
 public:
  SettingsWindow(ShellContext& context, SettingsHooks hooks, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }
  // The tag of the selected tab.
  std::string tab() const;
  void setTab(std::string_view tag);
  SettingsTab* tabWidget(std::string_view tag) const;
  ToastView* toast() const { return toast_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void appearCurrent();

  ShellContext& context_;
  SettingsHooks hooks_;
  QTabWidget* tabs_;
  ToastView* toast_;
};

}  // namespace larkwell
