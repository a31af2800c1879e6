/*
 * Wires the single model to its windows, tray icon, quit sequence and second-launch channel. The
 * constructor fills in missing options, then sets the two callbacks in context_, so the menus,
 * tray and windows built from that context all reach the same window registry and quit sequence.
 * Windows are registered as factories under identifiers and opened through the registry, whether
 * the request comes from the context, the model's feedback signal or another launch.
 */
#include "app/shell/app_shell.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include "app/model/user_defaults.h"
#include "app/shell/heap_trimmer.h"
#include "app/shell/instance_channel.h"
#include "app/shell/main_window.h"
#include "app/shell/tray_panel.h"
#include "app/ui/accessibility.h"
#include "app/ui/screen_placement.h"
#include "core/service/core_service.h"

namespace larkwell {

namespace {

// The runtime is looked at once, when the shell is built. Without one the result is an empty Stop,
// so there is no model shutdown to wait for.
QuitSequence::Stop stopFor(AppModel& model) {
  if (!model.runtime()) return {};
  return [&model](std::function<void()> done) { model.shutdown(std::move(done)); };
}

}  // namespace

AppShell::AppShell(AppModel& model, Options options)
    : model_(model),
      signals_(std::make_unique<AppModelSignals>(model)),
      options_(std::move(options)),
      context_{model, *signals_, options_.clock, {}, {}} {
  // Before any window: a combo box's interface made earlier would be Qt's.
  installAccessibility();
  // context_ copied options_.clock in the initializer list, before this default exists, so both
  // have to be assigned here.
  if (!options_.clock) context_.clock = options_.clock = std::make_shared<SystemClock>();
  if (!options_.defaults) options_.defaults = std::make_shared<MemoryUserDefaults>();
  if (!options_.settings) {
    options_.settings =
        std::make_unique<QSettings>(QStringLiteral("Larkwell"), QStringLiteral("Larkwell"));
  }
  // An Exit passed in the options replaces the sequence's own way of ending the event loop.
  quit_ = options_.exit ? std::make_unique<QuitSequence>(stopFor(model), options_.exit)
                        : std::make_unique<QuitSequence>(stopFor(model));
  // Two steps: the heap is trimmed in the callback itself, then the store's memory is released
  // through the model. An error from the second step is dropped, as nothing depends on its
  // success.
  trimmer_ = std::make_unique<HeapTrimmer>(*signals_, [&model] {
    HeapTrimmer::trimHeap();
    // The store's page cache goes too, in the store's turn, off this thread.
    model.background([](CoreService& service) { service.releaseIdleMemory(); },
                     [](const std::optional<std::string>&) {});
  });
  // These stay empty until here, so anything that calls them, such as the tray icon below, must be
  // made afterwards.
  context_.openWindow = [this](const QString& id) { windows_.open(id); };
  context_.quit = [this] { quit_->request(); };

  windows_.add(
      kMainWindowId,
      [this] {
        // Both pointers are dereferenced without a check, relying on the defaults filled in above.
        return new MainWindow(context_, options_.views, *options_.defaults, *options_.settings,
                              opener_);
      },
      WindowRegistry::Lifetime::kept);
  windows_.add(
      kFeedbackWindowId,
      [this] {
        QWidget* window = withStandIns(options_.views).feedback(model_);
        window->setObjectName(QStringLiteral("window.feedback"));
        window->setWindowTitle(QStringLiteral("Send Feedback"));
        // The size must be settled before centring. With an available area of 1920x1080 at the
        // origin and a 400x300 window, the centres are (959, 539) and (199, 149), so the window
        // moves to (760, 390).
        window->adjustSize();
        if (auto* screen = QGuiApplication::primaryScreen()) {
          window->move(screen->availableGeometry().center() - window->rect().center());
        }
        fitOnScreen(window);
        return window;
      },
      WindowRegistry::Lifetime::fresh);
  windows_.add(
      kSettingsWindowId,
      [this] {
        QWidget* window = withStandIns(options_.views).settings(model_);
        window->setObjectName(QStringLiteral("window.settings"));
        window->setWindowTitle(QStringLiteral("Settings"));
        // A plain widget as a window reads as a pane of none; this is a window.
        if (!qobject_cast<QDialog*>(window)) setAccessibleRole(window, QAccessible::Window);
        return window;
      },
      WindowRegistry::Lifetime::kept);

  // Each request opens the feedback window (or brings it forward).
  connect(signals_.get(), &AppModelSignals::feedbackRequestCountChanged, this,
          [this] { windows_.open(kFeedbackWindowId); });

  // Tray availability is asked only here, so a tray that appears later gets no icon from this
  // shell.
  if (options_.tray && QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = std::make_unique<TrayIcon>(context_);
  }
}

// The channel goes first because its callback opens the main window. The tray follows, and the
// windows are destroyed while the context, signals and options they were built from still exist.
AppShell::~AppShell() {
  channel_.reset();
  tray_.reset();
  windows_.destroyAll();
}

void AppShell::showMain() {
  windows_.open(kMainWindowId);
}

// Calling this again replaces the earlier channel. The new one is kept even when listening fails,
// and the caller learns of that only from the result.
bool AppShell::listenForLaunches(const std::filesystem::path& folder) {
  channel_ = std::make_unique<InstanceChannel>([this] { showMain(); });
  return channel_->listen(folder);
}

MainWindow* AppShell::mainWindow() const {
  // The cast relies on the factory registered under kMainWindowId making a MainWindow. A null
  // pointer stays null.
  return static_cast<MainWindow*>(windows_.window(kMainWindowId));
}

}  // namespace larkwell
