// Every empty state of the application shows its whole text: the real main
// window on an empty workspace, in every section and calendar mode with the
// inspector open, at two window sizes, then with one account (the schedule's
// own empty states in place of its first-run card), and the settings window on
// every tab. Each text of an empty state is as high as its lines need at the
// width it has, as wide as its one line, and inside the empty state.

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/assembly/app_windows_test_support.h"
#include "app/assembly/application_views.h"
#include "app/schedule/schedule_rules.h"
#include "app/settings/settings_window.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"
#include "app/shell/sidebar.h"
#include "app/ui/presentation.h"

namespace larkwell {
namespace {

using testing::kPatienceMs;
using testing::ShellHarness;

// The widget that shows an empty state around `widget`, or null.
QWidget* emptyStateOf(QWidget* widget, const QWidget* window) {
  for (QWidget* w = widget; w && w != window; w = w->parentWidget()) {
    if (w->inherits("larkwell::EmptyState") || w->inherits("larkwell::ResearchFirstRun") ||
        w->objectName() == QLatin1String("swipes.noSelection")) {
      return w;
    }
  }
  return nullptr;
}

// The texts of the window's empty states that do not show whole; the number
// of texts checked goes to `checked`.
QStringList cutTexts(QWidget& window, int& checked) {
  QStringList out;
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
    QWidget* state = emptyStateOf(label, &window);
    if (!state) continue;
    ++checked;
    const QString name = QStringLiteral("\"") + label->text() + QStringLiteral("\" ");
    if (label->wordWrap() && label->height() < label->heightForWidth(label->width())) {
      out << name + QStringLiteral("is %1 high at %2 wide, where its lines need %3")
                        .arg(label->height())
                        .arg(label->width())
                        .arg(label->heightForWidth(label->width()));
    }
    if (!label->wordWrap() && label->width() < label->sizeHint().width()) {
      out << name + QStringLiteral("is %1 wide, its line %2")
                        .arg(label->width())
                        .arg(label->sizeHint().width());
    }
    const QRect inState(label->mapTo(state, QPoint()), label->size());
    if (!state->rect().contains(inState)) out << name + QStringLiteral("runs out of its panel");
  }
  return out;
}

class EmptyStates : public ::testing::Test {
 protected:
  EmptyStates() {
    shell.configure = [this](AppShell::Options& options) {
      options.views = applicationViews(shell.harness.defaults, slot);
    };
    shell.build();
    *slot = &shell.shell();
    AppModel& m = shell.model();
    m.setAskHeardFrom(false);
    m.setShowOnboarding(false);
    m.setShowInspector(true);
    shell.shell().showMain();
    window = shell.shell().mainWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
  }

  static void settle() { testing::settleEvents(); }

  // Every section, the schedule's in every calendar mode, at each size.
  void checkEverySection(const std::string& workspace) {
    AppModel& m = shell.model();
    for (const QSize size : {QSize(1280, 800), QSize(960, 640)}) {
      window->resize(size);
      for (const SidebarRow& row : sidebarRows(m)) {
        m.setSidebarSelection(row.item);
        const bool schedule = row.item.scheduleFilter() != nullptr;
        for (CalendarMode mode : allCases<CalendarMode>()) {
          if (schedule) m.setCalendarMode(mode);
          settle();
          int checked = 0;
          const QStringList cut = cutTexts(*window, checked);
          EXPECT_TRUE(cut.isEmpty())
              << workspace << ", " << row.item.toJson() << ", " << wireString(mode) << ", "
              << size.width() << "x" << size.height() << ":\n"
              << cut.join(QLatin1Char('\n')).toStdString();
          checkedTexts += checked;
          if (!schedule) break;
        }
      }
    }
  }

  ShellSlot slot = std::make_shared<AppShell*>(nullptr);
  ShellHarness shell;
  MainWindow* window = nullptr;
  int checkedTexts = 0;
};

TEST_F(EmptyStates, EveryEmptyStateShowsItsWholeText) {
  checkEverySection("empty workspace");
  shell.store({}, {testing::shellAccount(Network::x, "maker")});
  settle();
  checkEverySection("one account");
  // Not a walk past nothing: the first-run cards, the empty states of the
  // research sections and of every schedule filter were met.
  EXPECT_GT(checkedTexts, 40);

  QWidget* settingsWindow = shell.shell().windows().open(kSettingsWindowId);
  ASSERT_TRUE(settingsWindow);
  auto* settings = settingsWindow->findChild<SettingsWindow*>();
  if (!settings) settings = qobject_cast<SettingsWindow*>(settingsWindow);
  ASSERT_TRUE(settings);
  for (int i = 0; i < settings->tabs()->count(); ++i) {
    settings->tabs()->setCurrentIndex(i);
    settle();
    int checked = 0;
    const QStringList cut = cutTexts(*settingsWindow, checked);
    EXPECT_TRUE(cut.isEmpty()) << settings->tabs()->tabText(i).toStdString() << ":\n"
                               << cut.join(QLatin1Char('\n')).toStdString();
  }
}

}  // namespace
}  // namespace larkwell
