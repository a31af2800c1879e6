#pragma once
// The whole application in a test: the shell with every real view, as the
// executable builds it, on the demo workspace plus records whose outside
// texts hold the characters that trip widgets ("&" in names, handles and post
// texts). `forEachWindow` opens each window a person can reach in turn: the
// main window in every section, the sheets (composer with two accounts,
// onboarding, add-account), settings on every tab, feedback and the tray
// panel.

#include <QString>
#include <QWidget>

#include <functional>

#include "app/assembly/application_views.h"
#include "app/shell/shell_test_support.h"

namespace larkwell {
class MainWindow;
}

namespace larkwell::testing {

// Lets the event loop run, deferred deletions included, as it would between
// two things a person does.
void settleEvents();

class AppWindows {
 public:
  AppWindows();

  // The outside texts the extra records carry.
  static const QString kAccountName;  // an account's display name
  static const QString kHandle;       // that account's handle
  static const QString kPostText;

  ShellHarness shell;
  MainWindow& main() const { return *main_; }

  // Shows each window in turn, settled and at a fixed size, and calls
  // `visit` with a name for messages and the window (a sheet: the dialog).
  void forEachWindow(const std::function<void(const QString& name, QWidget& window)>& visit);

 private:
  // Runs Qt's events and the model's main-thread tasks until `done` holds.
  bool settle(const std::function<bool()>& done);

  ShellSlot slot_ = std::make_shared<AppShell*>(nullptr);
  MainWindow* main_ = nullptr;
};

}  // namespace larkwell::testing
