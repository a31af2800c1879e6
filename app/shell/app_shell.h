#pragma once
// AppShell: the running application around the one model. It owns the
// windows by identifier ("main", "feedback", "settings"), the tray icon with
// its panel where the desktop has a tray, the quit sequence and the channel a
// second launch uses to bring the main window back. Every request to open
// the feedback window (the menu, the sidebar, the tray, a problem report)
// opens it, whether or not the main window is open.
//
// Made and used on the main thread; destroy it before the model.

#include <QObject>
#include <QSettings>

#include <filesystem>
#include <memory>

#include "app/shell/quit_sequence.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_views.h"
#include "app/shell/window_registry.h"
#include "app/ui/url_opener.h"

namespace larkwell {

class HeapTrimmer;
class InstanceChannel;
class MainWindow;
class TrayIcon;
class UserDefaults;

class AppShell final : public QObject {
  Q_OBJECT
 public:
  struct Options {
    ShellViews views;
    // The same defaults the model reads its first-run flags from.
    std::shared_ptr<UserDefaults> defaults;
    // Where the main window keeps its place; none: the user's settings.
    std::unique_ptr<QSettings> settings;
    std::shared_ptr<const AppClock> clock;
    // Whether to put an icon in the desktop's tray (when it has one).
    bool tray = true;
    // How the quit sequence ends the event loop; none: QCoreApplication::exit(0).
    QuitSequence::Exit exit;
  };

  AppShell(AppModel& model, Options options);
  ~AppShell() override;

  // Opens the main window, or brings it forward.
  void showMain();
  // Listens for second launches on the data folder (held by this process).
  bool listenForLaunches(const std::filesystem::path& folder);

  QuitSequence& quitSequence() { return *quit_; }
  WindowRegistry& windows() { return windows_; }
  MainWindow* mainWindow() const;
  TrayIcon* trayIcon() const { return tray_.get(); }
  ShellContext& context() { return context_; }

 private:
  AppModel& model_;
  std::unique_ptr<AppModelSignals> signals_;
  Options options_;
  UrlOpener opener_;
  ShellContext context_;
  std::unique_ptr<QuitSequence> quit_;
  WindowRegistry windows_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<InstanceChannel> channel_;
  std::unique_ptr<HeapTrimmer> trimmer_;
};

}  // namespace larkwell
