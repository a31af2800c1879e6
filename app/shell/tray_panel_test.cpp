/*
 * Builds the panel over a test shell, rebuilds it with refresh() and reads the result back through
 * its child widgets: label texts, and row buttons found by object name. The second case also
 * clicks a row and checks what that does to the model and the main window.
 */
#include "app/shell/tray_panel.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/shell/shell_test_support.h"
#include "app/shell/status_rows.h"

namespace larkwell {
namespace {

using testing::shellAccount;
using testing::ShellHarness;
using testing::shellPost;

QStringList labels(const QWidget& root) {
  QStringList out;
  for (const auto* label : root.findChildren<QLabel*>()) out << label->text();
  return out;
}

TEST(TrayPanel, QuietLibraryShowsNothingScheduled) {
  ShellHarness shell;
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  TrayPanel panel(shell.build().context());
  panel.refresh();
  const auto texts = labels(panel);
  EXPECT_TRUE(texts.contains(QStringLiteral("Next up")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Nothing scheduled.")));
  // With no post to list, the heading stays and a line of text takes the place of the row buttons.
  EXPECT_TRUE(panel.findChildren<QPushButton*>(QStringLiteral("tray.nextUp")).isEmpty());
}

TEST(TrayPanel, ListsTheNextFourAndLeadsIntoTheMainWindow) {
  ShellHarness shell;
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  const auto x = shellAccount(Network::x, "maker");
  const auto now = SystemClock().now();
  std::vector<Post> posts;
  // Stored latest first, so rows in time order show that the panel sorts. Posts 5 and 6 fall past
  // the limit of four.
  for (int i = 6; i >= 1; --i) {
    posts.push_back(shellPost({x}, PostStatus::scheduled, now + std::chrono::hours(i),
                              "Post " + std::to_string(i)));
  }
  posts.push_back(shellPost({x}, PostStatus::needsApproval));
  shell.store(posts, {x});
  TrayPanel panel(shell.build().context());
  panel.refresh();

  EXPECT_TRUE(labels(panel).contains(QStringLiteral("1 post needs your approval")));
  const auto rows = panel.findChildren<QPushButton*>(QStringLiteral("tray.nextUp"));
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows.front()->accessibleName(), QStringLiteral("Post 1"));
  EXPECT_EQ(rows.back()->accessibleName(), QStringLiteral("Post 4"));

  rows[1]->click();
  AppModel& model = shell.model();
  EXPECT_EQ(model.sidebarSelection(), SidebarItem::schedule(PostFilter::scheduled));
  // posts[0] is Post 6 and posts[5] is Post 1, so the second row, Post 2, is posts[4].
  EXPECT_EQ(model.selectedPostIds(), std::set<std::string>{posts[4].id});
  EXPECT_TRUE(model.showInspector());
  ASSERT_TRUE(shell.shell().mainWindow());
  EXPECT_TRUE(shell.shell().mainWindow()->isVisible());
}

}  // namespace
}  // namespace larkwell
