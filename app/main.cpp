// The application's entry: one QApplication, one model for the life of the
// process, and the shell around it. A launch on a data folder that another
// instance holds hands over to it (which shows its main window) and exits.

#include <QApplication>

#include <unicode/timezone.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/assembly/application_views.h"
#include "app/model/app_model.h"
#include "app/model/qt_main_executor.h"
#include "app/replay/replay_capture.h"
#include "app/shell/app_shell.h"
#include "app/shell/exit_guard.h"
#include "app/shell/instance_channel.h"
#include "core/foundation/app_paths.h"
#include "core/foundation/heap_trim.h"
#include "core/foundation/system_time_zone.h"
#include "core/runtime/app_runtime.h"
#include "telemetry/telvar.h"
#include "telemetry/telvar_sink.h"

int main(int argc, char** argv) {
  using namespace larkwell;

  // The allocator's thresholds (their reasons are where each is set).
  HeapTrim::setUpForApplication();

  // Whatever reads ICU's default zone gets the system's rules, not the older
  // ones bundled with ICU.
  icu::TimeZone::adoptDefault(SystemTimeZone::local().release());
  if (const std::string notice = SystemTimeZone::localNotice(); !notice.empty())
    std::fprintf(stderr, "Larkwell: %s\n", notice.c_str());

  ExitGuard exitGuard;
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Larkwell"));
  QApplication::setApplicationName(QStringLiteral("Larkwell"));
  QApplication::setApplicationDisplayName(QStringLiteral("Larkwell"));
  QApplication::setDesktopFileName(QStringLiteral("larkwell"));
  // Closing the main window never quits: the scheduler keeps publishing.
  QApplication::setQuitOnLastWindowClosed(false);

  const auto folder = AppPaths::resolve(AppPaths::processEnvironment()).root();
  if (InstanceChannel::handOff(folder, InstanceChannel::kLaunchPatience) ==
      InstanceChannel::Launch::handedOff)
    return 0;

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
  auto running = std::make_shared<AppShell*>(nullptr);
  options.views = applicationViews(setup.defaults, running);
  AppModel model(std::move(setup));
  AppShell shell(model, std::move(options));
  *running = &shell;
  shell.quitSequence().installHandlers();
  const bool listening = model.runtime() && shell.listenForLaunches(folder);
  // Losing the display (Qt's X11 platform then calls exit(1)) or an abort (a
  // fatal Qt message among them) ends the process without the event loop: at
  // once, as a kill would, taking the files that tell agents and launches this
  // instance runs.
  // Only a runtime holds the folder, and with it these files.
  if (AppRuntime* runtime = model.runtime()) {
    std::vector<std::filesystem::path> files{runtime->paths().socket(),
                                             runtime->paths().coreAPIInfo()};
    if (listening) files.push_back(InstanceChannel::socketPath(folder));
    exitGuard.arm(files);
  }
  shell.showMain();
  model.start();
  return QApplication::exec();
}
