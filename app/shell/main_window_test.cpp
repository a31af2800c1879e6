/*
 * Drives a shell built by ShellHarness from both ends: it changes the model and reads the window,
 * or triggers an action, key or button and reads the model. The environment, the stored posts and
 * any held folder have to be in place before the shell is built, because building and showing it
 * decides what the window opens with. Results are mostly read straight after the change; where the
 * effect arrives through the event loop, the test runs processEvents or waits on a signal first.
 * The inspector test at the end uses no fixture and sets up its own harness.
 */
#include "app/shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "app/shell/heard_from_sheet.h"
#include "app/shell/shell_test_support.h"
#include "app/shell/sidebar.h"
#include "app/shell/status_rows.h"
#include "app/ui/ui_test_support.h"
#include "core/agents/instance_lock.h"

namespace larkwell {
namespace {

using testing::shellAccount;
using testing::ShellHarness;
using testing::shellPost;

using testing::kPatienceMs;

// The search goes through the whole tree below root, and hidden labels count too, so a text found
// here is present but not necessarily on screen.
QStringList labelTexts(const QWidget& root) {
  QStringList out;
  for (const auto* label : root.findChildren<QLabel*>()) out << label->text();
  return out;
}

// Googletest makes a new fixture for each test, so no posts, settings or open windows carry over.
// The demo variable is set in the constructor, ahead of any build; a test that wants the first-run
// sheets erases it again before calling open().
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() { shell.harness.environment["LW_SEED_DEMO"] = "1"; }
  // Builds and shows the shell in one step, so call it once, after shell.store() and any change to
  // the environment.
  MainWindow& open() {
    shell.build().showMain();
    auto* window = shell.shell().mainWindow();
    EXPECT_TRUE(window);
    return *window;
  }
  // Built by open(), not by the constructor. Tests that need a library that fails to open or is
  // already held leave it unbuilt and use a harness of their own.
  ShellHarness shell;
};

TEST_F(MainWindowTest, WithoutALibraryTheDetailSaysWhyAndQuitExitsAtOnce) {
  ShellHarness broken(ShellHarness::kBroken);
  broken.build().showMain();
  ASSERT_FALSE(broken.model().runtime());
  auto* window = broken.shell().mainWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Larkwell"));
  EXPECT_EQ(window->detail()->objectName(), QStringLiteral("detail.startupError"));
  const auto texts = labelTexts(*window->detail());
  EXPECT_TRUE(texts.contains(QStringLiteral("Larkwell could not open its library")));
  // The whole error, wrapped to every line it takes and selectable.
  window->resize(900, 600);
  // Lets the resize reach the nested layouts before the message's width and height are measured.
  QCoreApplication::processEvents();
  auto* message = window->detail()->findChild<QTextEdit*>(QStringLiteral("startupError.message"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->toPlainText(), QString::fromStdString(*broken.model().startupError()));
  EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_GE(message->height(), message->heightForWidth(message->width()));
  EXPECT_LE(message->width(), 420);
  // The sidebar stays.
  EXPECT_TRUE(window->sidebar()->isVisibleTo(window));

  // The spy has to exist before the trigger, since the exit may finish inside it.
  // QSignalSpy::wait() sees only later emissions, so the count is tested first: an immediate
  // finish gives count 1 and skips the wait, which would otherwise time out.
  QSignalSpy finished(&broken.shell().quitSequence(), &QuitSequence::finished);
  window->action(Commands::Id::quit)->trigger();
  ASSERT_TRUE(finished.count() == 1 || finished.wait(kPatienceMs));
  EXPECT_EQ(broken.exits, 1);
}

// A library another process holds is not one that could not be opened: the
// title says it is open elsewhere, above the message naming the folder.
TEST_F(MainWindowTest, ALibraryInUseElsewhereIsTitledSo) {
  ShellHarness held;
  std::filesystem::create_directories(held.harness.dataDir());
  // The test plays the other process by taking the folder's lock itself. The lock lives to the end
  // of the test, so it is still held when the shell is built and tries to open the same folder.
  const InstanceLock lock = InstanceLock::acquire(held.harness.dataDir());
  held.build().showMain();
  ASSERT_FALSE(held.model().runtime());
  auto* window = held.shell().mainWindow();
  ASSERT_TRUE(window);
  const auto texts = labelTexts(*window->detail());
  EXPECT_TRUE(texts.contains(QStringLiteral("The library is already open")));
  EXPECT_FALSE(texts.contains(MainWindow::kStartupFailedTitle));
  auto* message = window->detail()->findChild<QTextEdit*>(QStringLiteral("startupError.message"));
  ASSERT_TRUE(message);
  // Only the start is compared, as the folder that follows depends on the harness.
  EXPECT_TRUE(message->toPlainText().startsWith(
      QStringLiteral("Larkwell is already running with the data folder ")));
}

TEST_F(MainWindowTest, ClosingHidesTheWindowAndOpeningShowsTheSameOne) {
  auto& window = open();
  // A QPointer turns null when its object is deleted, so the test can tell hiding from destruction
  // without touching a dead window.
  QPointer<QWidget> guard(&window);
  EXPECT_TRUE(window.isVisible());
  window.close();
  QCoreApplication::processEvents();
  ASSERT_TRUE(guard);
  EXPECT_FALSE(window.isVisible());
  // Closing the last visible window must not count as a request to quit.
  EXPECT_FALSE(shell.shell().quitSequence().isRequested());
  shell.shell().showMain();
  EXPECT_EQ(shell.shell().mainWindow(), &window);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, OpensAndReopensWithinTheScreensAvailableArea) {
  auto& window = open();
  const QRect area = window.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window.frameGeometry()))
      << window.width() << "x" << window.height() << " on " << area.width() << "x" << area.height();
  // Moved off the screen, then opened again.
  window.hide();
  // Puts the top left corner 50 pixels short of the bottom right one, so nearly all of the window
  // lies outside. On an area of 1280 by 800 at the origin, right() is 1279 and bottom() 799, which
  // gives (1229, 749). Showing it again has to bring the whole frame back.
  window.move(area.right() - 50, area.bottom() - 50);
  shell.shell().showMain();
  EXPECT_TRUE(area.contains(window.frameGeometry()));
}

// The three posts differ in status so that one selection can allow one command and rule out
// another.
TEST_F(MainWindowTest, PostMenuFollowsTheSelection) {
  const auto x = shellAccount(Network::x, "maker");
  const auto a = shellPost({x}, PostStatus::needsApproval);
  const auto b = shellPost({x}, PostStatus::draft);
  const auto c = shellPost({x}, PostStatus::published);
  shell.store({a, b, c}, {x});
  auto& window = open();
  auto* approve = window.action(Commands::Id::approve);
  EXPECT_EQ(approve->objectName(), QStringLiteral("action.approve"));
  EXPECT_EQ(approve->shortcut(), QKeySequence(QStringLiteral("Ctrl+Return")));
  EXPECT_FALSE(approve->isEnabled());

  // The titles count the whole selection: they say 3 although only the first post is waiting for
  // approval. Approve is enabled for this mix, while Edit is not and comes on below with a single
  // draft.
  shell.model().setSelectedPostIds({a.id, b.id, c.id});
  EXPECT_EQ(approve->text(), QStringLiteral("Approve 3 Posts"));
  EXPECT_EQ(window.action(Commands::Id::reject)->text(), QStringLiteral("Reject 3 Posts"));
  EXPECT_TRUE(approve->isEnabled());
  EXPECT_FALSE(window.action(Commands::Id::deletePost)->isEnabled());  // one is published
  EXPECT_FALSE(window.action(Commands::Id::edit)->isEnabled());

  shell.model().setSelectedPostIds({b.id});
  EXPECT_TRUE(window.action(Commands::Id::edit)->isEnabled());
  EXPECT_TRUE(window.action(Commands::Id::deletePost)->isEnabled());

  // A composer open: nothing to approve, reject or delete; Edit follows the selection.
  shell.model().newPost(std::nullopt);
  // The draft is still selected here, so it is the open composer that turns these three commands
  // off.
  EXPECT_FALSE(approve->isEnabled());
  EXPECT_FALSE(window.action(Commands::Id::reject)->isEnabled());
  EXPECT_FALSE(window.action(Commands::Id::deletePost)->isEnabled());
  EXPECT_TRUE(window.action(Commands::Id::edit)->isEnabled());
  ASSERT_TRUE(window.sheet());
  EXPECT_EQ(window.sheet()->windowModality(), Qt::WindowModal);
}

TEST_F(MainWindowTest, ModeItemsLeaveResearchForTheSchedule) {
  auto& window = open();
  AppModel& model = shell.model();
  model.setSidebarSelection(SidebarItem::research(ResearchSection::briefs));
  window.action(Commands::Id::week)->trigger();
  // A mode has no meaning in a research section, so choosing Week also moves the sidebar to the
  // unfiltered schedule.
  EXPECT_EQ(model.sidebarSelection(), SidebarItem::schedule(PostFilter::all));
  EXPECT_EQ(model.calendarMode(), CalendarMode::week);

  window.action(Commands::Id::research)->trigger();
  EXPECT_EQ(model.sidebarSelection(), SidebarItem::research(ResearchSection::briefs));
  window.action(Commands::Id::needsApproval)->trigger();
  EXPECT_EQ(model.sidebarSelection(), SidebarItem::schedule(PostFilter::needsApproval));
  window.action(Commands::Id::inspector)->trigger();
  // Compared with the title for the model's present state, so the check holds whether the trigger
  // showed or hid the inspector.
  EXPECT_EQ(window.action(Commands::Id::inspector)->text(),
            Commands::inspectorTitle(model.showInspector()));
}

TEST_F(MainWindowTest, TheWindowKeepsItsPlaceInTheSettings) {
  {
    auto& window = open();
    shell.model().setSidebarSelection(SidebarItem::research(ResearchSection::ideas));
    shell.model().setCalendarMode(CalendarMode::list);
    window.close();
  }
  QSettings settings(QString::fromStdString(shell.settingsFile().string()), QSettings::IniFormat);
  // The selection is stored as JSON, with the kind of item as the key and the section under "_0";
  // the mode is a plain word. Changing either form would leave places that were already saved
  // unreadable.
  EXPECT_EQ(settings.value(QStringLiteral("MainWindow/sidebarSelection")).toString(),
            QStringLiteral(R"({"research":{"_0":"ideas"}})"));
  EXPECT_EQ(settings.value(QStringLiteral("MainWindow/calendarMode")).toString(),
            QStringLiteral("list"));

  // Changed while closed; reopening restores the stored place.
  shell.model().setSidebarSelection(SidebarItem::schedule(PostFilter::all));
  shell.model().setCalendarMode(CalendarMode::month);
  // Written after the model changes, so nothing stored by them can replace it. The modes used are
  // all different: list was saved on closing, month is in the model and week is in the settings,
  // so finding week after reopening proves it was read from there.
  settings.setValue(QStringLiteral("MainWindow/calendarMode"), QStringLiteral("week"));
  settings.sync();
  shell.shell().showMain();
  EXPECT_EQ(shell.model().calendarMode(), CalendarMode::week);
}

TEST_F(MainWindowTest, SidebarSelectsAndCountsAndKeepsOneRow) {
  const auto x = shellAccount(Network::x, "maker");
  shell.store({shellPost({x}, PostStatus::failed), shellPost({x}, PostStatus::failed),
               shellPost({x}, PostStatus::failed)},
              {x});
  auto& window = open();
  auto* list = window.sidebar()->list();
  const int failed = window.sidebar()->rowOf(SidebarItem::schedule(PostFilter::failed));
  const int approval = window.sidebar()->rowOf(SidebarItem::schedule(PostFilter::needsApproval));
  // The count is part of the accessible text only when there is something to count: three failed
  // posts read "Failed, 3", while an empty filter reads as its bare name, without a zero.
  EXPECT_EQ(list->item(failed)->data(Qt::AccessibleTextRole).toString(),
            QStringLiteral("Failed, 3"));
  EXPECT_EQ(list->item(approval)->data(Qt::AccessibleTextRole).toString(),
            QStringLiteral("Needs Approval"));

  list->setCurrentRow(window.sidebar()->rowOf(SidebarItem::research(ResearchSection::swipes)));
  EXPECT_EQ(shell.model().sidebarSelection(), SidebarItem::research(ResearchSection::swipes));
  list->clearSelection();
  // Clearing the selection leaves one row chosen, so the sidebar always matches some detail.
  EXPECT_EQ(list->selectedItems().size(), 1);
  // A section header is not a choice.
  list->setCurrentRow(0);
  // Row 0 is a header, so making it current leaves the model on the section chosen before.
  EXPECT_EQ(shell.model().sidebarSelection(), SidebarItem::research(ResearchSection::swipes));
}

TEST_F(MainWindowTest, SidebarArrowsStepOverTheSectionHeaders) {
  auto& window = open();
  Sidebar& sidebar = *window.sidebar();
  QListWidget* list = sidebar.list();
  const auto row = [&](SidebarItem item) { return sidebar.rowOf(item); };
  const SidebarItem all = SidebarItem::schedule(PostFilter::all);
  const SidebarItem failed = SidebarItem::schedule(PostFilter::failed);
  const SidebarItem plan = SidebarItem::research(ResearchSection::plan);
  // The cases below rely on this gap. If Failed were row 5, the header would be 6 and Plan 7, and
  // one press of Down has to go from 5 to 7.
  ASSERT_EQ(row(plan), row(failed) + 2) << "the Research header sits between them";
  struct Case {
    SidebarItem from;
    Qt::Key key;
    SidebarItem to;
  };
  const Case cases[] = {
      {failed, Qt::Key_Down, plan},
      {plan, Qt::Key_Up, failed},
      // Nothing above the first row but its header: the row stays chosen.
      {all, Qt::Key_Up, all},
  };
  // Each case sets its own starting row and confirms that the model followed, so a failure points
  // to the key press and not to the case before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(row(c.from));
    list->setCurrentRow(row(c.from));
    ASSERT_EQ(shell.model().sidebarSelection(), c.from);
    QTest::keyClick(list, c.key);
    EXPECT_EQ(shell.model().sidebarSelection(), c.to);
    EXPECT_EQ(list->currentRow(), row(c.to));
  }
}

TEST_F(MainWindowTest, EachFeedbackRequestOpensTheOneFeedbackWindow) {
  auto& window = open();
  window.close();
  // Requested while the main window is hidden, which shows that feedback does not depend on it.
  // The second request comes from the sidebar's button and must reach the same window object.
  shell.model().requestFeedbackWindow(std::nullopt);
  auto* feedback = shell.shell().windows().window(kFeedbackWindowId);
  ASSERT_TRUE(feedback);
  EXPECT_TRUE(feedback->isVisible());
  EXPECT_EQ(feedback->windowTitle(), QStringLiteral("Send Feedback"));
  window.findChild<SidebarFooter*>()->feedbackButton()->click();
  EXPECT_EQ(shell.shell().windows().window(kFeedbackWindowId), feedback);
}

TEST_F(MainWindowTest, FirstRunAsksHowTheyHeardThenOnboards) {
  shell.harness.environment.erase("LW_SEED_DEMO");
  auto& window = open();
  auto* sheet = qobject_cast<HeardFromSheet*>(window.sheet());
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->continueButton()->isEnabled());
  sheet->optionButton(QStringLiteral("GitHub"))->click();
  // Choosing a second option replaces the first. The text field that appears is left empty, so the
  // answer recorded is the word "Other" itself.
  sheet->optionButton(QStringLiteral("Other"))->click();
  EXPECT_TRUE(sheet->otherField()->isVisible());
  sheet->continueButton()->click();
  ASSERT_TRUE(sheet->finishedWith());
  // There are two optionals: the outer one tells whether the sheet has finished, the inner one
  // holds the answer.
  EXPECT_EQ(*sheet->finishedWith(), std::optional<std::string>("Other"));
  EXPECT_TRUE(shell.harness.defaults->flag("LWAskedHeardFrom"));
  ASSERT_TRUE(shell.model().preferences());
  EXPECT_EQ(shell.model().preferences()->heardFrom, "Other");
  // The next sheet is looked up only after the event loop has run, and through window.sheet()
  // again, because the old pointer belongs to the sheet that has just closed.
  QCoreApplication::processEvents();
  EXPECT_FALSE(shell.model().askHeardFrom());
  EXPECT_TRUE(shell.model().showOnboarding());
  ASSERT_TRUE(window.sheet());
  EXPECT_EQ(window.sheet()->windowTitle(), QStringLiteral("Getting Started"));
}

// A sheet blocks its window, and with it the window's menu shortcuts; Quit
// still reaches the application from the sheet, and closes it.
TEST_F(MainWindowTest, CtrlQQuitsWhileASheetIsInFront) {
  shell.harness.environment.erase("LW_SEED_DEMO");
  auto& window = open();
  // Quitting may delete the sheet or only hide it. The QPointer lets the check below accept
  // either.
  QPointer<QWidget> sheet = window.sheet();
  ASSERT_TRUE(sheet);
  QApplication::setActiveWindow(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  // Sent to the sheet's QWindow, where the platform delivers keys, and not to a widget inside it.
  QTest::keyClick(sheet->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(shell.shell().quitSequence().isRequested());
  EXPECT_TRUE(!sheet || !sheet->isVisible());
  EXPECT_EQ(window.sheet(), nullptr);
}

TEST_F(MainWindowTest, DeleteFromTheNetworksAsksFirst) {
  const auto x = shellAccount(Network::x, "maker");
  const auto ig = shellAccount(Network::instagram, "studio");
  auto post = shellPost({x, ig}, PostStatus::published);
  // Marks each target as live on its network with an id to delete there. The webUi method goes
  // with the browser session wording expected below.
  for (auto& target : post.targets) {
    target.status = TargetStatus::published;
    target.remoteId = "r-" + target.id;
    target.usedMethod = ConnectionMethod::webUi;
  }
  shell.store({post}, {x, ig});
  testing::ScopedFormatLocale locale("en_US", "America/New_York");
  auto& window = open();
  shell.model().setNetworkDeleteRequest(post.id);
  auto* box = qobject_cast<QMessageBox*>(window.sheet());
  ASSERT_TRUE(box);
  // The two lists are ordered separately. The networks read Instagram, then X, while the accounts
  // read @maker, which is on X, before @studio, which is on Instagram.
  EXPECT_EQ(box->text(), QStringLiteral("Delete this post from Instagram and X?"));
  EXPECT_EQ(box->informativeText(),
            QStringLiteral("It is removed from @maker and @studio through your signed-in browser "
                           "session. This cannot be undone."));
  // Its action and Cancel, nothing else; Escape cancels.
  ASSERT_EQ(box->buttons().size(), 2);
  EXPECT_TRUE(box->buttons().contains(box->button(QMessageBox::Cancel)));
  QTest::keyClick(box, Qt::Key_Escape);
  QCoreApplication::processEvents();
  // Cancelling has to clear the request as well, and no post may be left pending.
  EXPECT_FALSE(shell.model().networkDeleteRequest());
  EXPECT_TRUE(shell.model().pendingIds().empty());
}

TEST_F(MainWindowTest, EveryItemAPersonCanReachHasAName) {
  const auto x = shellAccount(Network::x, "maker");
  shell.store({shellPost({x}, PostStatus::needsApproval)}, {x});
  auto& window = open();
  // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
  // offending items.
  EXPECT_EQ(testing::unnamedAccessibleItems(window), QStringList());
  EXPECT_EQ(testing::richTextLabels(window), QStringList());
}

}  // namespace
}  // namespace larkwell

namespace larkwell {
namespace {

TEST(MainWindowInspector, TheColumnShowsBesideTheScheduleWhenAskedFor) {
  ShellHarness shell;
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  shell.build().showMain();
  auto* window = shell.shell().mainWindow();
  ASSERT_TRUE(window && window->inspector());
  AppModel& model = shell.model();
  EXPECT_EQ(window->inspector()->accessibleName(), QStringLiteral("Inspector"));
  model.setShowInspector(true);
  EXPECT_TRUE(window->inspector()->isVisibleTo(window));
  // The model still asks for the inspector here; the research section alone hides it. Going back
  // to the schedule shows it again without a new request, so both conditions have to hold.
  // isVisibleTo leaves the window's own visibility out of the answer.
  model.setSidebarSelection(SidebarItem::research(ResearchSection::swipes));
  EXPECT_FALSE(window->inspector()->isVisibleTo(window));
  model.setSidebarSelection(SidebarItem::schedule(PostFilter::draft));
  EXPECT_TRUE(window->inspector()->isVisibleTo(window));
  model.setShowInspector(false);
  EXPECT_FALSE(window->inspector()->isVisibleTo(window));
}

}  // namespace
}  // namespace larkwell
