// The real main window on the demo workspace, used as a person uses it: every
// sidebar row reached from every other by a click and walked by the arrow
// keys, every View and Go item by
// menu and by key from every section, the jumps inside the research views,
// and the other windows and sheets opened and closed from every section.
// Under the sanitizers, a view called after it was destroyed shows here.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/assembly/app_windows_test_support.h"
#include "app/assembly/application_views.h"
#include "app/research/plan_view.h"
#include "app/research/research_rules.h"
#include "app/research/swipe_card.h"
#include "app/research/tracked_accounts_view.h"
#include "app/settings/settings_window.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"
#include "app/shell/sidebar.h"
#include "core/runtime/demo_seed.h"

namespace larkwell {
namespace {

using testing::kPatienceMs;
using testing::ShellHarness;

// Every test gets a fresh shell, seeded workspace and shown window, since gtest builds a new
// fixture for each one. The rows a test visits come from `items`, so a row added to the sidebar
// joins the walks without a change here.
class MainWindowWalk : public ::testing::Test {
 protected:
  // The order counts: the environment and the views hook are set before build(), the seed goes in
  // before reloadAll() reads it into the model, and the rows are collected last, from a filled
  // model.
  MainWindowWalk() {
    shell.harness.environment["LW_SEED_DEMO"] = "1";
    shell.configure = [this](AppShell::Options& options) {
      // No shell exists yet when this hook is set, so the views get the shared slot and not a
      // shell pointer. The slot holds null until the line after build() fills it.
      options.views = applicationViews(shell.harness.defaults, slot);
    };
    shell.build();
    *slot = &shell.shell();
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and cannot
    // be used in a constructor.
    EXPECT_TRUE(
        DemoSeed::seed(*model().runtime()->service(), false, CalendarContext("America/New_York")));
    model().reloadAll();
    shell.shell().showMain();
    window = shell.shell().mainWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    for (const SidebarRow& row : sidebarRows(model())) items.push_back(row.item);
  }

  AppModel& model() { return shell.model(); }

  static void settle() { testing::settleEvents(); }

  static std::string nameOf(const SidebarItem& item) { return item.toJson(); }

  // Selects a row by a real mouse click, then requires that the model followed and a detail view
  // shows. Its assertions leave only this function, so a caller that must stop has to ask
  // HasFatalFailure() itself.
  void clickRow(const SidebarItem& item) {
    SCOPED_TRACE("row " + nameOf(item));
    QListWidget* list = window->sidebar()->list();
    const int row = window->sidebar()->rowOf(item);
    ASSERT_GE(row, 0);
    // visualItemRect() is in viewport coordinates. A row scrolled out of sight would have its
    // centre outside the viewport, and the click would miss it.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
    settle();
    ASSERT_EQ(model().sidebarSelection(), item);
    ASSERT_TRUE(window->detail());
    ASSERT_TRUE(window->detail()->isVisibleTo(window));
  }

  // Searches the detail view as it stands at the call, so call it again after each change of
  // section. Hidden buttons with the same text are passed over; null means no match.
  QAbstractButton* button(const QString& text) const {
    for (auto* b : window->detail()->findChildren<QAbstractButton*>())
      if (b->text() == text && b->isVisibleTo(window)) return b;
    return nullptr;
  }

  // Compares the whole text, with any & mnemonic left in, unlike menuActions(), which strips it
  // from the menu titles.
  static QAction* actionIn(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  // Lists a top menu's own entries without separators. A submenu counts as one entry and is not
  // entered; an unknown title gives an empty list.
  std::vector<QAction*> menuActions(const QString& title) const {
    std::vector<QAction*> out;
    for (QAction* top : window->menuBar()->actions()) {
      if (top->text().remove('&') != title || !top->menu()) continue;
      for (QAction* a : top->menu()->actions())
        if (!a->isSeparator()) out.push_back(a);
    }
    return out;
  }

  // Declared before the shell, so it is destroyed after it: members go in reverse order, and the
  // views were built with this slot.
  ShellSlot slot = std::make_shared<AppShell*>(nullptr);
  ShellHarness shell;
  MainWindow* window = nullptr;
  std::vector<SidebarItem> items;
};

// Takes ordered pairs, as leaving A for B tears down and builds other views than B for A. Twelve
// rows make 12 * 11 = 132 passages.
TEST_F(MainWindowWalk, EveryRowIsReachedFromEveryOther) {
  // Without a floor, an empty sidebar would run no loop at all and the test would pass.
  ASSERT_GE(items.size(), 12u);
  for (const SidebarItem& from : items) {
    for (const SidebarItem& to : items) {
      if (from == to) continue;
      SCOPED_TRACE(nameOf(from) + " to " + nameOf(to));
      clickRow(from);
      clickRow(to);
      if (HasFatalFailure()) return;
    }
  }
}

// The arrows as a person presses them: each key goes to the window, which
// hands it to whatever has the focus. A view that takes the focus when it
// shows would keep the arrows for itself.
TEST_F(MainWindowWalk, TheArrowsWalkEveryRowDownAndBackUp) {
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, kPatienceMs));
  QListWidget* list = window->sidebar()->list();
  clickRow(items.front());
  list->setFocus(Qt::MouseFocusReason);
  settle();
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    // Aimed at the list widget itself, the key would reach the list even while another view held
    // the focus, and the walk would prove nothing.
    QTest::keyClick(window->windowHandle(), key, modifiers);
    settle();
  };
  // Expects rows[0] to be selected already and presses one key for each later row. For rows A, B,
  // C it checks B and then C; the way up gets C, B, A and starts where the way down ended.
  auto walk = [&](Qt::Key key, const std::vector<SidebarItem>& rows) {
    for (size_t i = 1; i < rows.size(); ++i) {
      SCOPED_TRACE(nameOf(rows[i - 1]) + (key == Qt::Key_Down ? " down" : " up"));
      press(key);
      ASSERT_EQ(model().sidebarSelection(), rows[i]);
      ASSERT_EQ(list->currentRow(), window->sidebar()->rowOf(rows[i]));
      ASSERT_TRUE(window->detail() && window->detail()->isVisibleTo(window));
    }
  };
  walk(Qt::Key_Down, items);
  // A failed ASSERT in the lambda leaves only the lambda. The walk up would then start from the
  // wrong row and fail at each step.
  if (HasFatalFailure()) return;
  walk(Qt::Key_Up, {items.rbegin(), items.rend()});
  if (HasFatalFailure()) return;

  // Into a view and back with Shift+Tab: the arrows walk the sidebar again.
  const SidebarItem ideas = SidebarItem::research(ResearchSection::ideas);
  const SidebarItem hooks = SidebarItem::research(ResearchSection::hooks);
  clickRow(ideas);
  list->setFocus(Qt::MouseFocusReason);
  settle();
  press(Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), list);
  // The bound ends the loop when the focus never comes back to the list; the assertion after it
  // then reports that.
  for (int i = 0; i < 40 && QApplication::focusWidget() != list; ++i)
    press(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), list);
  ASSERT_EQ(model().sidebarSelection(), ideas);
  // Relies on hooks standing directly above ideas in the sidebar.
  press(Qt::Key_Up);
  EXPECT_EQ(model().sidebarSelection(), hooks);
  press(Qt::Key_Down);
  EXPECT_EQ(model().sidebarSelection(), ideas);
}

TEST_F(MainWindowWalk, ViewAndGoItemsByMenuAndByKeyFromEverySection) {
  std::vector<QAction*> actions = menuActions(QStringLiteral("View"));
  const auto go = menuActions(QStringLiteral("Go"));
  actions.insert(actions.end(), go.begin(), go.end());
  ASSERT_GE(actions.size(), 10u);
  // Shortcuts of a window are matched only while it is active, so the key half of this test
  // depends on this.
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, kPatienceMs));
  for (const SidebarItem& from : items) {
    for (QAction* action : actions) {
      SCOPED_TRACE(nameOf(from) + ", " + action->objectName().toStdString());
      // The action before this one may have changed the section, so each trigger, and each key
      // press below, starts again from the same row.
      clickRow(from);
      action->trigger();
      settle();
      ASSERT_TRUE(window->detail());
      if (action->shortcut().isEmpty()) continue;
      clickRow(from);
      // Created after the menu trigger, so it counts the key press alone. A count of 0 means that
      // the key was swallowed on its way or that two actions claim the same shortcut, in which
      // case Qt triggers neither.
      QSignalSpy triggered(action, &QAction::triggered);
      QTest::keySequence(window, action->shortcut());
      settle();
      EXPECT_EQ(triggered.count(), 1);
      ASSERT_TRUE(window->detail());
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(MainWindowWalk, JumpsOutOfTheResearchViews) {
  const auto swipes = SidebarItem::research(ResearchSection::swipes);
  const auto schedule = SidebarItem::schedule(PostFilter::all);
  ASSERT_FALSE(model().posts().empty());
  // A copy of the id, as the model's lists are replaced and reloaded further down.
  const std::string postId = model().posts().front().id;

  {
    SCOPED_TRACE("an evidence card of a brief");
    clickRow(SidebarItem::research(ResearchSection::briefs));
    ASSERT_FALSE(model().briefs().empty());
    model().setSelectedBriefId(model().briefs().front().id);
    settle();
    auto cards = window->detail()->findChildren<SwipeCardButton*>();
    ASSERT_FALSE(cards.empty());
    QTest::mouseClick(cards.front(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().sidebarSelection(), swipes);
  }
  {
    SCOPED_TRACE("Open the Swipe File");
    clickRow(SidebarItem::research(ResearchSection::hooks));
    // Emptied while the hooks view is showing, so the view has to change to its empty state, where
    // this button is looked for.
    model().setHooks({});
    settle();
    QAbstractButton* open = button(QStringLiteral("Open the Swipe File"));
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    settle();
    EXPECT_EQ(model().sidebarSelection(), swipes);
    // The blocks share one model, so the research is reloaded before the next one starts.
    model().reloadResearch();
  }
  {
    SCOPED_TRACE("Show Saved Posts");
    clickRow(SidebarItem::research(ResearchSection::accounts));
    ASSERT_FALSE(model().trackedAccounts().empty());
    auto* view = window->detail()->findChild<TrackedAccountsView*>();
    ASSERT_TRUE(view);
    auto menu = view->rowMenu(model().trackedAccounts().front().id);
    QAction* show = actionIn(*menu, QStringLiteral("Show Saved Posts"));
    ASSERT_TRUE(show);
    show->trigger();
    settle();
    EXPECT_EQ(model().sidebarSelection(), swipes);
  }
  {
    SCOPED_TRACE("Show Draft in Schedule");
    // The smallest plan that offers the jump: one week, with one item on its first day that is
    // drafted and points at a real post.
    MarketingPlan plan;
    plan.id = "plan_walk";
    plan.title = "Launch";
    plan.weeks = 1;
    plan.startsOn = model().post(model().posts().front().id)->createdAt;
    PlanItem item;
    item.id = "pli_walk";
    item.date = plan.startsOn;
    item.idea = "Behind the build";
    item.draftPostId = postId;
    item.status = PlanItemStatus::drafted;
    plan.items.push_back(item);
    clickRow(SidebarItem::research(ResearchSection::plan));
    // Set after the plan section is open, so the rows found below come from a view that followed
    // the model's change.
    model().setPlan(plan);
    settle();
    auto rows = window->detail()->findChildren<PlanItemRow*>();
    ASSERT_FALSE(rows.empty());
    auto menu = rows.front()->menu();
    QAction* show = actionIn(*menu, QStringLiteral("Show Draft in Schedule"));
    ASSERT_TRUE(show);
    show->trigger();
    settle();
    EXPECT_EQ(model().sidebarSelection(), schedule);
    // Compared as a whole set: the draft must be selected, and no other post along with it.
    EXPECT_EQ(model().selectedPostIds(), std::set<std::string>{postId});
  }
  {
    SCOPED_TRACE("Show Post");
    // Edits a copy and hands back the whole list. Only the first idea is sure to be drafted, so
    // the view is switched to that status before its button is sought.
    auto ideas = model().ideas();
    ASSERT_FALSE(ideas.empty());
    ideas.front().status = IdeaStatus::drafted;
    ideas.front().draftPostId = postId;
    model().setIdeas(ideas);
    clickRow(SidebarItem::research(ResearchSection::ideas));
    QAbstractButton* drafted = button(ideaStatusLabel(IdeaStatus::drafted));
    ASSERT_TRUE(drafted);
    QTest::mouseClick(drafted, Qt::LeftButton);
    settle();
    QAbstractButton* show = button(QStringLiteral("Show Post"));
    ASSERT_TRUE(show);
    QTest::mouseClick(show, Qt::LeftButton);
    settle();
    EXPECT_EQ(model().sidebarSelection(), schedule);
    EXPECT_EQ(model().selectedPostIds(), std::set<std::string>{postId});
  }
}

TEST_F(MainWindowWalk, WindowsAndSheetsOpenAndCloseFromEverySection) {
  AppShell& app = shell.shell();
  for (const SidebarItem& from : items) {
    SCOPED_TRACE(nameOf(from));
    clickRow(from);

    // Closed as a person closes each: Escape, or the onboarding's own button
    // (Escape there only leaves a guide).
    const std::tuple<const char*, std::function<void()>, QString> sheets[] = {
        {"composer", [&] { model().newPost(std::nullopt); }, QString()},
        {"onboarding", [&] { model().setShowOnboarding(true); },
         QStringLiteral("onboarding-finish")},
        {"add account", [&] { model().setAddAccountNetwork(Network::instagram); }, QString()},
    };
    for (const auto& [name, open, closer] : sheets) {
      SCOPED_TRACE(name);
      open();
      settle();
      auto* sheet = qobject_cast<QDialog*>(window->sheet());
      ASSERT_TRUE(sheet);
      // An empty closer stands for Escape, which a QDialog turns into reject(). The onboarding is
      // closed by a click on the named button instead.
      if (closer.isEmpty()) {
        sheet->reject();
      } else {
        auto* close = sheet->findChild<QAbstractButton*>(closer);
        ASSERT_TRUE(close);
        QTest::mouseClick(close, Qt::LeftButton);
      }
      settle();
      // The streamed text is evaluated only when the check fails, so window->sheet() is not null
      // where it is dereferenced.
      EXPECT_EQ(window->sheet(), nullptr) << window->sheet()->metaObject()->className() << " "
                                          << window->sheet()->windowTitle().toStdString();
    }

    app.context().openWindow(kSettingsWindowId);
    settle();
    auto* settings = qobject_cast<SettingsWindow*>(app.windows().window(kSettingsWindowId));
    ASSERT_TRUE(settings);
    // Visits each tab so that every page is shown at least once before the window closes.
    for (int tab = 0; tab < settings->tabs()->count(); ++tab) {
      settings->tabs()->setCurrentIndex(tab);
      settle();
    }
    settings->close();
    settle();

    model().requestFeedbackWindow(std::nullopt);
    settle();
    QWidget* feedback = app.windows().window(kFeedbackWindowId);
    ASSERT_TRUE(feedback);
    EXPECT_TRUE(feedback->isVisible());
    feedback->close();
    settle();

    // None of the sheets and windows may have moved the main window to another section.
    EXPECT_EQ(model().sidebarSelection(), from);
    ASSERT_TRUE(window->detail());
  }
}

// Typed in the Settings window, the main window's commands do nothing, but
// Quit quits, as from the main window.
TEST_F(MainWindowWalk, QuitActsFromAnotherWindowAndNoOtherCommandDoes) {
  AppShell& app = shell.shell();
  app.context().openWindow(kSettingsWindowId);
  settle();
  QWidget* settings = app.windows().window(kSettingsWindowId);
  ASSERT_TRUE(settings);
  settings->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(settings, kPatienceMs));

  QTest::keyClick(settings, Qt::Key_N, Qt::ControlModifier);
  settle();
  EXPECT_EQ(window->sheet(), nullptr);
  // Checked beside the sheet, since a composer set in the model without a sheet would also mean
  // that the command ran.
  EXPECT_FALSE(model().composer().has_value());

  // Shows that nothing earlier, Ctrl+N included, had asked to quit, so the request below can only
  // come from Ctrl+Q.
  EXPECT_FALSE(app.quitSequence().isRequested());
  QTest::keyClick(settings, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(app.quitSequence().isRequested());
}

}  // namespace
}  // namespace larkwell
