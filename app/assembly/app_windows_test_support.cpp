/*
 * Builds an app shell on demo data plus one proposal whose texts hold "&", then hands its windows
 * one by one to a visitor. The constructor seeds, stores and reloads before it opens the main
 * window. forEachWindow() then drives the model from state to state and lets queued work settle
 * before each visit. Without a runtime the constructor stops early and there is no main window, so
 * a caller must check the runtime before walking.
 */
#include "app/assembly/app_windows_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/assembly/application_views.h"
#include "app/shell/main_window.h"
#include "app/shell/tray_panel.h"
#include "app/ui/presentation.h"
#include "core/runtime/demo_seed.h"

namespace larkwell::testing {

const QString AppWindows::kAccountName = QStringLiteral("R&D Team & Co");
const QString AppWindows::kHandle = QStringLiteral("r&d");
// Also the key by which forEachWindow() finds the proposal to select, so it must differ from the
// demo posts' texts.
const QString AppWindows::kPostText = QStringLiteral("Tom & Jerry: launch &day");

namespace {

const QSize kAppWindowSize(1280, 820);

// processEvents() alone does not reliably run deferred deletions posted outside an event loop, so
// they are sent explicitly first.
void dropClosedAppWindows() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace

void settleEvents() {
  // Handling one round can post new events or deletions, so a few rounds are run.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

AppWindows::AppWindows() {
  // Not operator[] with a literal: GCC 12 warns of a bogus overlap there.
  shell.harness.environment.insert_or_assign("LW_SEED_DEMO", std::string("1"));
  shell.configure = [this](AppShell::Options& options) {
    // slot_ is handed over before the shell exists and is filled right after build().
    options.views = applicationViews(shell.harness.defaults, slot_);
    options.tray = false;
  };
  shell.build();
  *slot_ = &shell.shell();
  AppModel& model = shell.model();
  // Returning here leaves the main window unopened, which forEachWindow() tests for in its fresh
  // workspaces.
  if (!model.runtime()) return;
  DemoSeed::seed(*model.runtime()->service(), false, CalendarContext("America/New_York"));
  Account team = shellAccount(Network::x, kHandle.toStdString());
  team.displayName = kAccountName.toStdString();
  // Waiting for approval and without a time, which is the state that makes the inspector offer
  // "Approve && Publish".
  const Post proposal =
      shellPost({team}, PostStatus::needsApproval, std::nullopt, kPostText.toStdString());
  shell.store({proposal}, {team});
  // The demo data and the proposal went in behind the model, so it must reload before the window
  // opens and reads it.
  model.reloadAll();
  main_ = static_cast<MainWindow*>(shell.shell().windows().open(kMainWindowId));
  main_->resize(kAppWindowSize);
}

bool AppWindows::settle(const std::function<bool()>& done) {
  // Each check first runs the work queued for the main thread. A condition that is true from the
  // start gives one such run and no event processing, so callers that need events handled call
  // processEvents() themselves. The result is false when the time runs out.
  return QTest::qWaitFor(
      [&] {
        shell.harness.main->runPending();
        return done();
      },
      kPatienceMs);
}

void AppWindows::forEachWindow(
    const std::function<void(const QString& name, QWidget& window)>& visit) {
  AppModel& model = shell.model();
  MainWindow& window = main();
  window.show();
  model.setShowInspector(true);
  // The proposal with outside texts is selected: the inspector shows it.
  for (const auto& post : model.posts())
    if (textOf(post) == kPostText) model.setSelectedPostIds({post.id});

  auto showMain = [&](const QString& name) {
    settle([] { return true; });
    QCoreApplication::processEvents();
    visit(name, window);
  };
  for (const CalendarMode mode :
       {CalendarMode::month, CalendarMode::week, CalendarMode::day, CalendarMode::list}) {
    model.setSidebarSelection(SidebarItem::schedule(PostFilter::all));
    model.setCalendarMode(mode);
    showMain(QStringLiteral("schedule ") + QString::fromStdString(std::string(wireString(mode))));
  }
  for (const PostFilter filter : {PostFilter::needsApproval, PostFilter::scheduled,
                                  PostFilter::draft, PostFilter::published, PostFilter::failed}) {
    model.setSidebarSelection(SidebarItem::schedule(filter));
    showMain(QStringLiteral("schedule ") + QString::fromStdString(std::string(wireString(filter))));
  }
  model.setSidebarSelection(SidebarItem::schedule(PostFilter::all));
  QCoreApplication::processEvents();

  // Opens a sheet through the model, visits it under a name that includes its class, and closes it
  // again.
  auto showSheet = [&](const QString& name, const std::function<void()>& open,
                       const std::function<void()>& close) {
    open();
    QCoreApplication::processEvents();
    if (QWidget* sheet = window.sheet()) {
      settle([] { return true; });
      visit(name + QStringLiteral(" (") + QString::fromLatin1(sheet->metaObject()->className()) +
                QLatin1Char(')'),
            *sheet);
    } else {
      // A non-fatal failure, so the walk goes on to the remaining windows.
      ADD_FAILURE() << name.toStdString() << " did not open";
    }
    close();
    // The onboarding keeps itself open on reject (Escape steps back inside
    // it): a sheet still shown is closed as its own button would.
    if (auto* dialog = qobject_cast<QDialog*>(window.sheet())) dialog->done(QDialog::Rejected);
    // Runs pending deletions now, so a closed sheet does not linger while the next one opens.
    dropClosedAppWindows();
  };

  // The composer with two accounts: the one with outside texts and another.
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  request.text = kPostText.toStdString();
  bool other = false;
  for (const Account& account : model.accounts()) {
    const bool team = QString::fromStdString(account.handle) == kHandle;
    // Takes the team account and the first other one. With accounts A, team, B, the request gets A
    // and team, and B is skipped because other is already true.
    if (team || !other) request.accountIds.insert(account.id);
    other = other || !team;
  }
  showSheet(
      QStringLiteral("composer"), [&] { model.setComposer(request); },
      [&] { model.setComposer(std::nullopt); });
  showSheet(
      QStringLiteral("onboarding"), [&] { model.setShowOnboarding(true); },
      [&] { model.setShowOnboarding(false); });
  showSheet(
      QStringLiteral("add account"), [&] { model.setAddAccountNetwork(Network::x); },
      [&] { model.setAddAccountNetwork(std::nullopt); });

  auto* settings = shell.shell().windows().open(kSettingsWindowId);
  settings->resize(kAppWindowSize);
  if (auto* tabs = settings->findChild<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      settle([] { return true; });
      visit(QStringLiteral("settings ") + tabs->tabText(i), *settings);
    }
  } else {
    ADD_FAILURE() << "settings have no tabs";
  }
  settings->close();

  auto* feedback = shell.shell().windows().open(kFeedbackWindowId);
  feedback->resize(kAppWindowSize);
  settle([] { return true; });
  visit(QStringLiteral("feedback"), *feedback);
  feedback->close();

  // The shell was built with its tray off, so the panel is made directly here.
  TrayPanel tray(shell.shell().context());
  tray.popUp(QRect());
  settle([] { return true; });
  visit(QStringLiteral("tray panel"), tray);
  tray.close();
  dropClosedAppWindows();

  // Each research section in a workspace of its own, entered from the
  // schedule: the walk tests go from section to section; this looks at each.
  for (const ResearchSection section :
       {ResearchSection::plan, ResearchSection::briefs, ResearchSection::swipes,
        ResearchSection::accounts, ResearchSection::hooks, ResearchSection::ideas}) {
    AppWindows fresh;
    AppModel& research = fresh.shell.model();
    // A workspace that got no runtime has no main window and is passed over.
    if (!fresh.main_) continue;
    // Tall enough for a brief's evidence cards to show without scrolling.
    fresh.main().resize(kAppWindowSize.width(), 2 * kAppWindowSize.height());
    fresh.main().show();
    research.setShowInspector(true);
    research.setSidebarSelection(SidebarItem::research(section));
    // A swipe is selected so that the visit covers one in its selected state; with an empty list
    // the selection is left alone.
    if (section == ResearchSection::swipes && !research.swipes().empty())
      research.setSelectedSwipeId(research.swipes().front().id);
    fresh.settle([] { return true; });
    QCoreApplication::processEvents();
    visit(QStringLiteral("research ") + QString::fromStdString(std::string(wireString(section))),
          fresh.main());
  }
}

}  // namespace larkwell::testing
