// The application's entry: one QApplication, one model for the life of the
// process, and the shell around it. A launch on a data folder that another
// instance holds hands over to it (which shows its main window) and exits.

#include <QApplication>

#include <chrono>

#include "app/accounts/add_account_flow.h"
#include "app/accounts/developer_app_section.h"
#include "app/accounts/developer_apps_settings.h"
#include "app/accounts/onboarding_view.h"
#include "app/composer/composer_view.h"
#include "app/composer/options/composer_options.h"
#include "app/feedback/feedback_window.h"
#include "app/inspector/post_inspector.h"
#include "app/model/app_model.h"
#include "app/model/qt_main_executor.h"
#include "app/replay/replay_capture.h"
#include "app/research/research_view.h"
#include "app/schedule/schedule_view.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_shell.h"
#include "app/shell/instance_channel.h"
#include "app/ui/clipboard.h"
#include "app/ui/url_opener.h"
#include "core/foundation/app_paths.h"
#include "telemetry/telvar.h"
#include "telemetry/telvar_sink.h"

int main(int argc, char** argv) {
  using namespace larkwell;
  using namespace std::chrono_literals;

  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Larkwell"));
  QApplication::setApplicationName(QStringLiteral("Larkwell"));
  QApplication::setApplicationDisplayName(QStringLiteral("Larkwell"));
  QApplication::setDesktopFileName(QStringLiteral("larkwell"));
  // Closing the main window never quits: the scheduler keeps publishing.
  QApplication::setQuitOnLastWindowClosed(false);

  const auto folder = AppPaths::resolve(AppPaths::processEnvironment()).root();
  if (InstanceChannel::handOff(folder, 20s) == InstanceChannel::Launch::handedOff) return 0;

  auto setup = AppModel::Setup::forApplication(std::make_shared<QtMainExecutor>());
  // Usage data goes through the telemetry kit, which starts only once the
  // user's analytics choice allows it; its last upload follows the core's stop.
  telvar::Telvar::shared().setReplayStarter(&ReplayCapture::start);
  setup.analyticsSink = std::make_shared<telvar::TelvarSink>(folder / "telvar");
  setup.afterStop = [] { telvar::Telvar::shared().applicationWillTerminate(); };
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      telvar::Telvar::shared().applicationDidBecomeActive();
    else
      telvar::Telvar::shared().applicationWillResignActive();
  });
  AppShell::Options options;
  options.defaults = setup.defaults;
  options.views.inspector = [](AppModel& m, QWidget* parent) {
    return new PostInspector(m, parent);
  };
  options.views.schedule = [](ShellContext& context, QWidget* parent) {
    return new ScheduleView(context, parent);
  };
  options.views.onboarding = [defaults = setup.defaults](AppModel& m, QWidget* parent) {
    return new OnboardingView(m, *defaults, Clipboard::system(), {}, parent);
  };
  options.views.addAccount = [](AppModel& m, std::optional<Network> initial, QWidget* parent) {
    AddAccountFlow::Options flow;
    flow.initial = initial;
    return new AddAccountFlow(m, std::move(flow), parent);
  };
  AppShell* running = nullptr;
  options.views.research = [&running](AppModel& model, ResearchSection section, QWidget* parent) {
    ResearchView::Services services;
    if (running) services.clock = running->context().clock;
    return new ResearchView(model, section, std::move(services), parent);
  };
  // Every composer gets the per-account options editor. Its reads of TikTok's
  // creator information run on one pool for the whole run, so closing a
  // composer never waits for a read under way.
  ComposerOptions::Options composerOptions;
  composerOptions.opener = std::make_shared<UrlOpener>();
  composerOptions.workers = std::make_shared<WorkerPool>(1);
  options.views.composer = [&running, extend = ComposerOptions::extension(composerOptions)](
                               AppModel& model, const ComposerRequest& request, QWidget* parent) {
    ComposerView::Options composer;
    composer.openSettings = [&running] {
      if (running) running->windows().open(kSettingsWindowId);
    };
    composer.extend = extend;
    return new ComposerView(model, request, std::move(composer), parent);
  };
  // The windows are built when first opened, once the shell runs.
  static const UrlOpener opener;
  options.views.settings = [&running](AppModel&) -> QWidget* {
    SettingsHooks hooks;
    hooks.addAccount = [](AppModel& m, QWidget* parent,
                          std::function<void(const std::string&)> added) {
      openAddAccount(m, parent, std::nullopt, std::move(added));
    };
    hooks.developerApps = [](AppModel& m, std::function<void()> openAccounts,
                             QWidget* parent) -> QWidget* {
      return new DeveloperAppsSettings(m, std::move(openAccounts), nullptr, parent);
    };
    hooks.developerAppSection = [](AppModel& m, const Account& account,
                                   QWidget* parent) -> QWidget* {
      return new DeveloperAppSection(m, account.id, Clipboard::system(), opener, parent);
    };
    return new SettingsWindow(running->context(), std::move(hooks));
  };
  options.views.feedback = [&running](AppModel&) -> QWidget* {
    return new FeedbackWindow(running->context(), FeedbackWindow::Options{});
  };
  AppModel model(std::move(setup));
  AppShell shell(model, std::move(options));
  running = &shell;
  shell.quitSequence().installHandlers();
  if (model.runtime()) shell.listenForLaunches(folder);
  shell.showMain();
  model.start();
  return QApplication::exec();
}
