// The post list's columns in the real main window at the size it takes on a
// 1280x800 screen, with the inspector open: every column shows whole in the
// table, no time is cut, no column is narrower than its minimum, and a column
// dragged narrower stops there.

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "app/assembly/app_windows_test_support.h"
#include "app/assembly/application_views.h"
#include "app/schedule/post_list_view.h"
#include "app/schedule/schedule_rules.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"

namespace larkwell {
namespace {

using testing::kPatienceMs;
using testing::ShellHarness;

Timestamp localTime(int month, int day, int hour, int minute) {
  return Timestamp::fromMillis(
      QDateTime(QDate(2026, month, day), QTime(hour, minute)).toMSecsSinceEpoch());
}

TEST(PostListColumns, AtTheDefaultSizeWithTheInspectorOpenNoTimeIsCut) {
  ShellSlot slot = std::make_shared<AppShell*>(nullptr);
  ShellHarness shell;
  shell.configure = [&](AppShell::Options& options) {
    options.views = applicationViews(shell.harness.defaults, slot);
  };
  shell.build();
  *slot = &shell.shell();
  const auto x = testing::shellAccount(Network::x, "maker");
  // Long and short weekday and month names, both halves of the day.
  shell.store({testing::shellPost({x}, PostStatus::scheduled, localTime(12, 19, 11, 15)),
               testing::shellPost({x}, PostStatus::scheduled, localTime(9, 23, 22, 58)),
               testing::shellPost({x}, PostStatus::draft, localTime(2, 28, 10, 5)),
               testing::shellPost({x}, PostStatus::draft, std::nullopt)},
              {x});
  AppModel& m = shell.model();
  m.setAskHeardFrom(false);
  m.setShowOnboarding(false);
  m.setShowInspector(true);
  shell.shell().showMain();
  MainWindow* window = shell.shell().mainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
  // After the window's own scene (the one it last showed).
  m.setCalendarMode(CalendarMode::list);
  window->resize(1280, 800);
  testing::settleEvents();

  auto* list = window->findChild<PostListView*>();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  QTableView* table = list->table();
  QHeaderView* header = table->horizontalHeader();
  ASSERT_EQ(table->model()->rowCount(), 4);
  const QFontMetrics metrics(table->font());
  const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
  const int time = int(PostColumn::time);
  for (int r = 0; r < table->model()->rowCount(); ++r) {
    const QString text = table->model()->index(r, time).data().toString();
    EXPECT_LE(metrics.horizontalAdvance(text) + 2 * margin, header->sectionSize(time))
        << text.toStdString() << " in a column " << header->sectionSize(time) << " wide";
  }
  // Every column whole in the table as it shows, none below its minimum.
  for (int c = 0; c < header->count(); ++c) {
    EXPECT_GE(header->sectionSize(c), list->columnMinimum(c)) << c;
    EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
              table->viewport()->width())
        << c;
  }
  EXPECT_FALSE(table->horizontalScrollBar()->isVisible());

  // A person dragging the time narrower than its text: it stops at the text.
  header->resizeSection(time, 40);
  EXPECT_EQ(header->sectionSize(time), list->columnMinimum(time));
  header->resizeSection(int(PostColumn::content), 100);
  EXPECT_EQ(header->sectionSize(int(PostColumn::content)),
            list->columnMinimum(int(PostColumn::content)));
  // Wider is the person's to choose.
  header->resizeSection(time, list->columnMinimum(time) + 50);
  EXPECT_EQ(header->sectionSize(time), list->columnMinimum(time) + 50);
}

}  // namespace
}  // namespace larkwell
