// The application's entry: one QApplication, one model for the life of the
// process, and the shell around it. A launch on a data folder that another
// instance holds hands over to it (which shows its main window) and exits.

#include <QApplication>

#include <chrono>

#include "app/model/app_model.h"
#include "app/model/qt_main_executor.h"
#include "app/shell/app_shell.h"
#include "app/shell/instance_channel.h"
#include "core/foundation/app_paths.h"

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
  AppShell::Options options;
  options.defaults = setup.defaults;
  AppModel model(std::move(setup));
  AppShell shell(model, std::move(options));
  shell.quitSequence().installHandlers();
  if (model.runtime()) shell.listenForLaunches(folder);
  shell.showMain();
  model.start();
  return QApplication::exec();
}
