// Every window of the demo workspace as assistive technology sees it: a walk
// of its accessible tree finds every control a person can use, each with a
// role, a name and an action, and names and descriptions free of markup; the
// default action of the controls that once reacted only to a mouse click does
// what the click does; and the keyboard reaches, selects and opens a post on
// the calendar and leaves the list's table with Tab.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "app/accounts/add_account_flow.h"
#include "app/accounts/onboarding_view.h"
#include "app/assembly/application_views.h"
#include "app/composer/account_chip.h"
#include "app/composer/composer_view.h"
#include "app/composer/options/target_settings_editor.h"
#include "app/composer/publish_time_edit.h"
#include "app/research/hooks_view.h"
#include "app/research/ideas_view.h"
#include "app/research/plan_view.h"
#include "app/research/research_view.h"
#include "app/research/swipe_file_view.h"
#include "app/schedule/calendar_timeline.h"
#include "app/schedule/month_view.h"
#include "app/schedule/post_list_view.h"
#include "app/schedule/schedule_rules.h"
#include "app/schedule/schedule_view.h"
#include "app/settings/settings_window.h"
#include "app/shell/heard_from_sheet.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"
#include "app/shell/sidebar.h"
#include "app/shell/status_rows.h"
#include "app/shell/tray_panel.h"
#include "app/ui/presentation.h"
#include "core/runtime/demo_seed.h"

namespace larkwell {
namespace {

using testing::kPatienceMs;
using testing::ShellHarness;

// The demo workspace with every view the application builds, as the
// executable assembles them.
class DemoApp {
 public:
  DemoApp() {
    shell.harness.environment["LW_SEED_DEMO"] = "1";
    shell.configure = [this](AppShell::Options& options) {
      options.views = applicationViews(shell.harness.defaults, slot_);
    };
    shell.build();
    *slot_ = &shell.shell();
    AppModel& m = shell.model();
    EXPECT_TRUE(m.runtime());
    if (m.runtime()) {
      EXPECT_TRUE(
          DemoSeed::seed(*m.runtime()->service(), false, CalendarContext("America/New_York")));
    }
    m.reloadAll();
    m.setAskHeardFrom(false);
    m.setShowOnboarding(false);
  }

  AppModel& model() { return shell.model(); }

  MainWindow& main() {
    auto* window = static_cast<MainWindow*>(shell.shell().windows().open(kMainWindowId));
    window->resize(1280, 820);
    QApplication::setActiveWindow(window);
    return *window;
  }

  // The main window showing a research section; its view, or null.
  template <class View>
  View* section(ResearchSection which) {
    MainWindow& window = main();
    model().setSidebarSelection(SidebarItem::research(which));
    QCoreApplication::processEvents();
    return window.findChild<View*>();
  }

  // The sheet over the main window once the model asked for it.
  QWidget* sheet() {
    MainWindow& window = main();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.sheet() && window.sheet()->isVisible(); },
                                kPatienceMs));
    return window.sheet();
  }

  std::vector<Account> accounts(std::initializer_list<Network> networks) {
    std::vector<Account> out;
    for (Network n : networks)
      for (const Account& a : model().accounts())
        if (a.network == n) {
          out.push_back(a);
          break;
        }
    return out;
  }

  ShellHarness shell;

 private:
  ShellSlot slot_ = std::make_shared<AppShell*>(nullptr);
};

// ---- The walk ----

QString roleName(QAccessible::Role role) {
  return QString::number(int(role), 16);
}

bool hasMarkup(const QString& text) {
  static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*[a-zA-Z][^>]*>"));
  return tag.match(text).hasMatch();
}

// Roles of the things a person acts on.
bool actable(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::EditableText:
      return true;
    default:
      return false;
  }
}

QStringList actionsOf(QAccessibleInterface* node) {
  QAccessibleActionInterface* actions = node->actionInterface();
  return actions ? actions->actionNames() : QStringList();
}

struct Walk {
  std::set<const QObject*> seen;
  QStringList problems;
  // The enabled controls met, by name.
  std::vector<QAccessibleInterface*> controls;
};

void walk(QAccessibleInterface* node, const QString& path, Walk& out, int depth = 0) {
  if (!node || !node->isValid() || depth > 60) return;
  const QAccessible::State state = node->state();
  if (state.invisible) return;
  out.seen.insert(node->object());
  const QString name = node->text(QAccessible::Name);
  const QString description = node->text(QAccessible::Description);
  const QString here =
      path + QStringLiteral(" > ") +
      QLatin1String(node->object() ? node->object()->metaObject()->className() : "?") +
      QStringLiteral("/") + roleName(node->role()) + QStringLiteral(" \"") + name +
      QStringLiteral("\"");
  if (hasMarkup(name) || hasMarkup(description))
    out.problems << here + QStringLiteral(": markup in its name or description: ") + description;
  const QStringList actions = actionsOf(node);
  const bool custom = std::any_of(actions.begin(), actions.end(), [](const QString& a) {
    return a != QAccessibleActionInterface::setFocusAction();
  });
  const bool isControl = (actable(node->role()) || custom || state.focusable) && !state.disabled;
  const QAccessible::Role role = node->role();
  const bool container = role == QAccessible::Window || role == QAccessible::Dialog ||
                         role == QAccessible::Client || role == QAccessible::ScrollBar;
  // Lists, tables and trees are acted on through their items.
  const bool itemView =
      role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree;
  if (role == QAccessible::ScrollBar && name.trimmed().isEmpty())
    out.problems << here + QStringLiteral(": a scroll bar with no name");
  // A row of a list made of widgets: the list's own items have the item
  // view's actions.
  if (role == QAccessible::ListItem && !custom)
    out.problems << here + QStringLiteral(": a list row with no action");
  if (node->object() && node->object()->inherits("QSplitterHandle") &&
      (role != QAccessible::Separator || !custom || name.trimmed().isEmpty()))
    out.problems << here + QStringLiteral(
                               ": a splitter handle that is not a named separator with actions");
  if (isControl && !container) {
    out.controls.push_back(node);
    if (name.trimmed().isEmpty()) out.problems << here + QStringLiteral(": no name");
    if (actions.isEmpty() && !itemView) out.problems << here + QStringLiteral(": no action");
  } else if (isControl && role == QAccessible::Client && node->object() &&
             !node->object()->inherits("QAbstractScrollArea") &&
             !(node->object()->isWidgetType() &&
               static_cast<QWidget*>(node->object())->focusProxy())) {
    // A custom widget the keyboard reaches must say what it is.
    out.problems << here + QStringLiteral(": a control with no role");
  }
  // Item views: their cells are the model's texts, read through the table.
  if (node->tableInterface()) return;
  for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), here, out, depth + 1);
}

// Widgets a person uses, which must each be somewhere in the tree.
bool isUsable(const QWidget* w) {
  if (!w->isVisible() || !w->isEnabled()) return false;
  // Parts of another control: a combo box's or spin box's line edit, a
  // view's own scroll bars and headers.
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)) return false;
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         w->inherits("larkwell::PostChip");
}

// Walks the window and checks it; returns the walk for further checks.
Walk checkWindow(QWidget* window, const QString& label) {
  Walk out;
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
  EXPECT_TRUE(root) << label.toStdString();
  if (!root) return out;
  EXPECT_FALSE(root->text(QAccessible::Name).isEmpty()) << label.toStdString() << ": unnamed";
  EXPECT_TRUE(root->role() == QAccessible::Window || root->role() == QAccessible::Dialog)
      << label.toStdString() << ": a window whose role is " << roleName(root->role()).toStdString();
  walk(root, label, out);
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!isUsable(w) || w->window() != window) continue;
    if (!out.seen.count(w))
      out.problems << label + QStringLiteral(": not in the accessible tree: ") +
                          QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" ") +
                          w->objectName() + QStringLiteral(" \"") + w->accessibleName() +
                          QStringLiteral("\"");
  }
  EXPECT_TRUE(out.problems.isEmpty()) << out.problems.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(out.controls.empty()) << label.toStdString();
  return out;
}

QAccessibleInterface* findControl(const Walk& walk, const QString& name,
                                  std::optional<QAccessible::Role> role = std::nullopt) {
  for (QAccessibleInterface* node : walk.controls)
    if (node->text(QAccessible::Name) == name && (!role || node->role() == *role)) return node;
  return nullptr;
}

// Runs the node's default action (the first it names), as a screen reader's
// activation does.
void activate(QAccessibleInterface* node) {
  ASSERT_TRUE(node);
  const QStringList actions = actionsOf(node);
  ASSERT_FALSE(actions.isEmpty());
  node->actionInterface()->doAction(actions.front());
}

// A screen reader keeps its own copy of the tree: it reads each node's name,
// role, place and children, and later asks a node it read for the children
// it counted then, whatever changed in between. Qt must answer those with a
// child or nothing, never with one that is gone.
class ReadingClient {
 public:
  // Reads the whole tree under `top`, remembering each node's child count.
  void read(QWidget* top) {
    counts_.clear();
    visit(QAccessible::queryAccessibleInterface(top), 0);
  }
  // Asks every node read last time that Qt still has for the children it
  // had then; returns how many nodes answered.
  int reread() const {
    int answered = 0;
    for (const auto& [id, count] : counts_) {
      QAccessibleInterface* node = QAccessible::accessibleInterface(id);
      if (!node || !node->isValid()) continue;
      ++answered;
      for (int i = 0; i < count; ++i)
        if (QAccessibleInterface* child = node->child(i)) touch(child);
    }
    return answered;
  }
  // What a person's action changed, then the reads between two actions.
  void between(QWidget* top) {
    QCoreApplication::processEvents();
    EXPECT_GT(reread(), 0);
    read(top);
  }

 private:
  static void touch(QAccessibleInterface* node) {
    if (!node->isValid()) return;
    (void)node->text(QAccessible::Name);
    (void)node->role();
    (void)node->rect();
    (void)node->state();
    (void)node->parent();
  }
  void visit(QAccessibleInterface* node, int depth) {
    if (!node || !node->isValid() || depth > 60) return;
    touch(node);
    const int count = node->childCount();
    counts_[QAccessible::uniqueId(node)] = count;
    for (int i = 0; i < count; ++i) visit(node->child(i), depth + 1);
  }

  std::map<QAccessible::Id, int> counts_;
};

// ---- The main window, section by section ----

TEST(AccessWalk, TheMainWindowInEveryScheduleFilterAndMode) {
  DemoApp app;
  MainWindow& window = app.main();
  app.model().setAnchorDate(app.shell.shell().context().clock->now());
  for (PostFilter filter : allCases<PostFilter>()) {
    app.model().setSidebarSelection(SidebarItem::schedule(filter));
    for (CalendarMode mode : allCases<CalendarMode>()) {
      app.model().setCalendarMode(mode);
      QCoreApplication::processEvents();
      checkWindow(&window, QString::fromStdString(wireString(filter) + "/" + wireString(mode)));
    }
  }
}

// One section a test: each runs on its own application.
class ResearchWalk : public ::testing::TestWithParam<ResearchSection> {};

TEST_P(ResearchWalk, TheMainWindowInTheSection) {
  DemoApp app;
  MainWindow& window = app.main();
  app.model().setSidebarSelection(SidebarItem::research(GetParam()));
  QCoreApplication::processEvents();
  checkWindow(&window, QString::fromStdString(wireString(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Sections, ResearchWalk, ::testing::ValuesIn(allCases<ResearchSection>()),
                         [](const auto& info) { return std::string(wireString(info.param)); });

// ---- The other windows ----

TEST(AccessWalk, TheComposerWithTwoAccountsAndItsOptionsOpen) {
  DemoApp app;
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  for (const Account& a : app.accounts({Network::instagram, Network::x}))
    request.accountIds.insert(a.id);
  ASSERT_EQ(request.accountIds.size(), 2u);
  request.text = "Launch day";
  app.model().setComposer(request);
  auto* composer = qobject_cast<ComposerView*>(app.sheet());
  ASSERT_TRUE(composer);
  const auto editors = composer->findChildren<TargetSettingsEditor*>();
  ASSERT_EQ(editors.size(), 2);
  for (TargetSettingsEditor* editor : editors) editor->setExpanded(true);
  QCoreApplication::processEvents();
  checkWindow(composer, QStringLiteral("composer"));
}

TEST(AccessWalk, EverySettingsTab) {
  DemoApp app;
  QWidget* window = app.shell.shell().windows().open(kSettingsWindowId);
  ASSERT_TRUE(window);
  auto* settings = window->findChild<SettingsWindow*>();
  if (!settings) settings = qobject_cast<SettingsWindow*>(window);
  ASSERT_TRUE(settings);
  for (int i = 0; i < settings->tabs()->count(); ++i) {
    settings->tabs()->setCurrentIndex(i);
    QCoreApplication::processEvents();
    const Walk walk = checkWindow(window, settings->tabs()->tabText(i));
    if (settings->tab() == "general") {
      // Named by their labels, not by what they show.
      EXPECT_TRUE(findControl(walk, QStringLiteral("Goal"), QAccessible::ComboBox));
      EXPECT_TRUE(findControl(walk, QStringLiteral("Stage"), QAccessible::ComboBox));
    }
  }
}

TEST(AccessWalk, FeedbackOnboardingAddAccountFirstRunAndTheTrayPanel) {
  DemoApp app;
  checkWindow(app.shell.shell().windows().open(kFeedbackWindowId), QStringLiteral("feedback"));

  app.model().setShowOnboarding(true);
  QWidget* onboarding = app.sheet();
  ASSERT_TRUE(qobject_cast<OnboardingView*>(onboarding));
  checkWindow(onboarding, QStringLiteral("onboarding"));
  qobject_cast<QDialog*>(onboarding)->done(QDialog::Rejected);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !app.main().sheet(); }, kPatienceMs));

  app.model().setAddAccountNetwork(Network::x);
  QWidget* add = app.sheet();
  ASSERT_TRUE(qobject_cast<AddAccountFlow*>(add));
  const Walk connect = checkWindow(add, QStringLiteral("add account"));
  // The guide's bullet points are read once each: as the whole line.
  std::map<QString, int> texts;
  for (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(add); node;) {
    std::function<void(QAccessibleInterface*)> count = [&](QAccessibleInterface* n) {
      if (!n || n->state().invisible) return;
      if (n->role() == QAccessible::StaticText) ++texts[n->text(QAccessible::Name)];
      for (int i = 0; i < n->childCount(); ++i) count(n->child(i));
    };
    count(node);
    break;
  }
  for (const auto& [text, times] : texts)
    EXPECT_EQ(times, 1) << text.toStdString() << " is read " << times << " times";
  app.model().setAddAccountNetwork(std::nullopt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !app.main().sheet(); }, kPatienceMs));

  app.model().setAskHeardFrom(true);
  QWidget* heard = app.sheet();
  ASSERT_TRUE(qobject_cast<HeardFromSheet*>(heard));
  checkWindow(heard, QStringLiteral("first run"));
  app.model().setAskHeardFrom(false);

  TrayPanel panel(app.shell.shell().context());
  panel.popUp(QRect(400, 0, 20, 20));
  ASSERT_TRUE(panel.isVisible());
  QCoreApplication::processEvents();
  checkWindow(&panel, QStringLiteral("tray panel"));
  // A window of the application's own, named, where assistive technology
  // looks for windows (it never lists popups).
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  ASSERT_TRUE(application);
  bool listed = false;
  for (int i = 0; i < application->childCount(); ++i) {
    QAccessibleInterface* top = application->child(i);
    if (top && top->object() == &panel) {
      listed = true;
      EXPECT_EQ(top->role(), QAccessible::Window);
      EXPECT_EQ(top->text(QAccessible::Name), QStringLiteral("Larkwell"));
    }
  }
  EXPECT_TRUE(listed);
}

// The application's accessible children: its windows, and the context menus
// open now.
bool listedByTheApplication(const QObject* window) {
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  if (!application) return false;
  for (int i = 0; i < application->childCount(); ++i) {
    QAccessibleInterface* top = application->child(i);
    if (top && top->object() == window) {
      EXPECT_EQ(application->indexOfChild(top), i);
      return true;
    }
  }
  return false;
}

TEST(AccessWalk, TheRunLogAndThePostListsMenuAreWindowsOfTheApplication) {
  DemoApp app;
  MainWindow& window = app.main();
  window.show();

  // The run log, opened by the row's own action, offers "Stop this run".
  larkwell::Run run;
  run.id = "run_1";
  run.goal = "Study launch posts";
  run.status = RunStatus::running;
  run.startedAt = app.shell.shell().context().clock->now();
  RunStep step;
  step.at = run.startedAt;
  step.message = "Reading posts";
  step.done = 3;
  step.total = 10;
  run.steps = {step};
  app.model().setRuns({run});
  QCoreApplication::processEvents();
  auto* row = window.findChild<AgentActivityRow*>();
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->isVisible());
  activate(QAccessible::queryAccessibleInterface(row));
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->logPopup() && row->logPopup()->isVisible(); },
                              kPatienceMs));
  QWidget* log = row->logPopup();
  EXPECT_TRUE(listedByTheApplication(log));
  QAccessibleInterface* logNode = QAccessible::queryAccessibleInterface(log);
  EXPECT_EQ(logNode->role(), QAccessible::Window);
  EXPECT_EQ(logNode->text(QAccessible::Name), QStringLiteral("Run log"));
  const Walk walk = checkWindow(log, QStringLiteral("run log"));
  QAccessibleInterface* stop = findControl(walk, QStringLiteral("Stop this run"));
  ASSERT_TRUE(stop);
  EXPECT_TRUE(actionsOf(stop).contains(QAccessibleActionInterface::pressAction()));
  log->close();

  // The post list's menu, opened by a right click on a row, and its entries.
  app.model().setSidebarSelection(SidebarItem::schedule(PostFilter::all));
  app.model().setCalendarMode(CalendarMode::list);
  QCoreApplication::processEvents();
  auto* list = window.findChild<PostListView*>();
  ASSERT_TRUE(list);
  QTableView* table = list->table();
  ASSERT_GT(table->model()->rowCount(), 0);
  const QPoint at = table->visualRect(table->model()->index(0, 1)).center();
  bool listed = false;
  QString name;
  QStringList entries;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    listed = listedByTheApplication(menu);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(menu);
    name = node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* entry = node->child(i);
      if (entry->role() == QAccessible::Separator) continue;
      if (actionsOf(entry).contains(QAccessibleActionInterface::pressAction()))
        entries << entry->text(QAccessible::Name);
    }
    menu->close();
    poll.stop();
  });
  poll.start();
  Q_EMIT table->customContextMenuRequested(at);
  EXPECT_TRUE(listed);
  EXPECT_EQ(name, QStringLiteral("Post actions"));
  EXPECT_FALSE(entries.isEmpty());
  EXPECT_FALSE(entries.contains(QString())) << entries.join(QLatin1Char(',')).toStdString();
  // Once closed, it is gone from the application's children.
  QCoreApplication::processEvents();
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  for (int i = 0; i < application->childCount(); ++i) {
    QAccessibleInterface* top = application->child(i);
    EXPECT_FALSE(top && qobject_cast<QMenu*>(top->object()));
  }
}

// ---- Default actions do what a click does ----

// Waits for a popup menu, checks it, and closes it.
bool closesMenu(const std::function<void()>& open) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      seen = !menu->actions().isEmpty();
      menu->close();
    }
  });
  poll.start();
  open();
  return QTest::qWaitFor([&] { return seen; }, kPatienceMs);
}

TEST(AccessActions, TheComposersTogglesAndTheOptionsEditor) {
  DemoApp app;
  ComposerRequest request = ComposerRequest::newPost(std::nullopt);
  for (const Account& a : app.accounts({Network::instagram, Network::x}))
    request.accountIds.insert(a.id);
  request.text = "Launch day";
  app.model().setComposer(request);
  auto* composer = qobject_cast<ComposerView*>(app.sheet());
  ASSERT_TRUE(composer);

  // "Later": a date to publish at, as a click gives.
  Walk walk = checkWindow(composer, QStringLiteral("composer"));
  ASSERT_FALSE(composer->state().scheduleLater);
  activate(findControl(walk, QStringLiteral("Later")));
  EXPECT_TRUE(composer->state().scheduleLater);
  EXPECT_TRUE(composer->findChild<PublishTimeEdit*>(QStringLiteral("composer-date"))->isVisible());
  activate(findControl(walk, QStringLiteral("When approved")));
  EXPECT_FALSE(composer->state().scheduleLater);

  // The disclosure chevron opens the editor.
  TargetSettingsEditor* instagram = nullptr;
  for (auto* editor : composer->findChildren<TargetSettingsEditor*>())
    if (editor->account().network == Network::instagram) instagram = editor;
  ASSERT_TRUE(instagram);
  ASSERT_FALSE(instagram->isExpanded());
  activate(findControl(walk, QStringLiteral("Show Instagram options")));
  EXPECT_TRUE(instagram->isExpanded());
  QCoreApplication::processEvents();

  checkWindow(composer, QStringLiteral("composer, options open"));
}

TEST(AccessActions, TheFirstRunAnswerEnablesContinue) {
  DemoApp app;
  app.model().setAskHeardFrom(true);
  auto* heard = qobject_cast<HeardFromSheet*>(app.sheet());
  ASSERT_TRUE(heard);
  const Walk walk = checkWindow(heard, QStringLiteral("first run"));
  QAccessibleInterface* proceed = findControl(walk, QStringLiteral("Continue"));
  // Disabled controls are not among those met.
  EXPECT_FALSE(proceed);
  auto* answer = heard->optionButton(HeardFromSheet::options().front());
  ASSERT_TRUE(answer);
  activate(QAccessible::queryAccessibleInterface(answer));
  EXPECT_TRUE(answer->isChecked());
  const Walk after = checkWindow(heard, QStringLiteral("first run, answered"));
  EXPECT_TRUE(findControl(after, QStringLiteral("Continue")));
}

TEST(AccessActions, TheScheduleToolbarAndItsPosts) {
  DemoApp app;
  MainWindow& window = app.main();
  AppModel& model = app.model();
  model.setAnchorDate(app.shell.shell().context().clock->now());
  model.setCalendarMode(CalendarMode::month);
  model.setShowInspector(false);
  QCoreApplication::processEvents();
  Walk walk = checkWindow(&window, QStringLiteral("month"));

  activate(findControl(walk, QStringLiteral("Week")));
  EXPECT_EQ(model.calendarMode(), CalendarMode::week);
  activate(findControl(walk, QStringLiteral("Inspector")));
  EXPECT_TRUE(model.showInspector());
  activate(findControl(walk, QStringLiteral("Month")));
  EXPECT_EQ(model.calendarMode(), CalendarMode::month);
  QCoreApplication::processEvents();

  // A post: its label for a name, a plain description, Press selects it and
  // ShowMenu opens its actions.
  walk = checkWindow(&window, QStringLiteral("month"));
  QAccessibleInterface* post = nullptr;
  for (QAccessibleInterface* node : walk.controls)
    if (node->object()->inherits("larkwell::PostChip")) post = node;
  ASSERT_TRUE(post);
  auto* chip = static_cast<PostChip*>(post->object());
  EXPECT_EQ(post->role(), QAccessible::Button);
  EXPECT_EQ(post->text(QAccessible::Name), chipAccessibleLabel(chip->post()));
  EXPECT_EQ(post->text(QAccessible::Description), chipToolTipText(chip->post()));
  EXPECT_FALSE(post->state().selected);
  activate(post);
  EXPECT_EQ(model.selectedPostIds(), std::set<std::string>{chip->post().id});
  EXPECT_TRUE(chip->hasFocus());
  EXPECT_TRUE(post->state().selectable);
  EXPECT_TRUE(post->state().selected);
  EXPECT_TRUE(closesMenu(
      [&] { post->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction()); }));

  // A day from today on starts a post on it at nine, as a double click does;
  // a past day offers nothing.
  const Timestamp now = app.shell.shell().context().clock->now();
  const CalendarContext& calendar = *model.calendar();
  const Timestamp startOfToday = *calendar.startOfDay(now);
  MonthDayCell* today = nullptr;
  MonthDayCell* past = nullptr;
  for (MonthDayCell* cell : window.findChildren<MonthDayCell*>()) {
    if (cell->day() == startOfToday) today = cell;
    if (cell->day() < startOfToday) past = cell;
  }
  ASSERT_TRUE(today && past);
  EXPECT_FALSE(actionsOf(QAccessible::queryAccessibleInterface(past))
                   .contains(QAccessibleActionInterface::pressAction()));
  activate(QAccessible::queryAccessibleInterface(today));
  ASSERT_TRUE(model.composer());
  EXPECT_EQ(model.composer()->scheduledAt, calendar.settingTime(startOfToday, 9, 0));
}

TEST(AccessActions, ASidebarRowsActionChoosesItsSection) {
  DemoApp app;
  MainWindow& window = app.main();
  const std::pair<const char*, SidebarItem> rows[] = {
      {"Plan", SidebarItem::research(ResearchSection::plan)},
      {"Drafts", SidebarItem::schedule(PostFilter::draft)},
      {"Swipe File", SidebarItem::research(ResearchSection::swipes)},
      {"All Posts", SidebarItem::schedule(PostFilter::all)},
  };
  auto* list = window.findChild<QListWidget*>(QStringLiteral("sidebar.list"));
  ASSERT_TRUE(list);
  QAccessibleInterface* sidebar = QAccessible::queryAccessibleInterface(list);
  ASSERT_TRUE(sidebar);
  const auto row = [&](const QString& name) -> QAccessibleInterface* {
    for (int i = 0; i < sidebar->childCount(); ++i) {
      QAccessibleInterface* child = sidebar->child(i);
      if (child && child->text(QAccessible::Name) == name) return child;
    }
    return nullptr;
  };
  for (const auto& [name, item] : rows) {
    SCOPED_TRACE(name);
    activate(row(QString::fromLatin1(name)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.model().sidebarSelection() == item);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->text(), QString::fromLatin1(name));
  }
}

TEST(AccessActions, TheSwipeFilesLayoutAndFilterMenu) {
  DemoApp app;
  MainWindow& window = app.main();
  auto* swipes = app.section<SwipeFileView>(ResearchSection::swipes);
  ASSERT_TRUE(swipes);
  const Walk walk = checkWindow(&window, QStringLiteral("swipes"));
  ASSERT_FALSE(swipes->asTable());
  activate(findControl(walk, QStringLiteral("Table")));
  EXPECT_TRUE(swipes->asTable());
  QAccessibleInterface* filter = findControl(walk, QStringLiteral("Filter"));
  ASSERT_TRUE(filter);
  ASSERT_EQ(filter->object(), window.findChild<QToolButton*>(QStringLiteral("swipes.filter")))
      << filter->object()->metaObject()->className() << " "
      << actionsOf(filter).join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(filter->role(), QAccessible::ButtonMenu);
  EXPECT_EQ(actionsOf(filter).value(0), QAccessibleActionInterface::showMenuAction());
  EXPECT_TRUE(closesMenu([&] { activate(filter); }));
}

TEST(AccessActions, TheIdeaCardsButtonsAndItsEditor) {
  DemoApp app;
  MainWindow& window = app.main();
  auto* ideas = app.section<IdeasView>(ResearchSection::ideas);
  ASSERT_TRUE(ideas);
  ASSERT_FALSE(ideas->cards().empty());
  const Walk walk = checkWindow(&window, QStringLiteral("ideas"));
  for (const QString& name :
       {QStringLiteral("Dismiss"), QStringLiteral("Edit"), QStringLiteral("Accept")})
    EXPECT_TRUE(findControl(walk, name)) << name.toStdString();
  activate(findControl(walk, QStringLiteral("Edit")));
  QWidget* popup = nullptr;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->isVisible() && top->windowTitle() == QStringLiteral("Edit idea")) popup = top;
        return popup != nullptr;
      },
      kPatienceMs));
  ASSERT_TRUE(popup);
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  bool listed = false;
  for (int i = 0; i < application->childCount(); ++i)
    listed = listed || (application->child(i) && application->child(i)->object() == popup);
  EXPECT_TRUE(listed);
  checkWindow(popup, QStringLiteral("idea editor"));
  popup->close();
}

TEST(AccessActions, ResearchRowsOpenTheirMenusFromTheKeyboardAndTheirAction) {
  DemoApp app;
  MainWindow& window = app.main();
  auto* hooks = app.section<HooksView>(ResearchSection::hooks);
  ASSERT_TRUE(hooks);
  ASSERT_FALSE(hooks->rows().empty());
  auto* research = window.findChild<ResearchView*>();
  ASSERT_TRUE(research);
  PlanItem item;
  item.id = "pli_1";
  item.idea = "Show the before and after";
  item.status = PlanItemStatus::planned;
  PlanItemRow plan(research->context(), item);
  plan.show();

  // Before, these menus opened on a right click only.
  for (ResearchUi::MenuRow* row : {static_cast<ResearchUi::MenuRow*>(hooks->rows().front()),
                                   static_cast<ResearchUi::MenuRow*>(&plan)}) {
    SCOPED_TRACE(row->objectName().toStdString());
    EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::ListItem);
    ASSERT_EQ(actionsOf(node).value(0), QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(closesMenu([&] { activate(node); }));
    EXPECT_TRUE(closesMenu([&] { QTest::keyClick(row, Qt::Key_Menu); }));
    EXPECT_TRUE(closesMenu([&] { QTest::keyClick(row, Qt::Key_F10, Qt::ShiftModifier); }));
  }
}

TEST(AccessActions, AnIdeaCardsActionChoosesItsIdea) {
  DemoApp app;
  auto* ideas = app.section<IdeasView>(ResearchSection::ideas);
  ASSERT_TRUE(ideas);
  ASSERT_GE(ideas->cards().size(), 2u);
  IdeaCard* card = ideas->cards().back();
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(card);
  ASSERT_TRUE(node);
  EXPECT_FALSE(node->state().selected);
  activate(node);
  EXPECT_EQ(app.model().selectedIdeaId(), card->idea().id);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(card)->state().selected);
}

// ---- The keyboard ----

QWidget* focused() {
  return QApplication::focusWidget();
}

PostChip* focusedChip() {
  QWidget* w = focused();
  return w && w->inherits("larkwell::PostChip") ? static_cast<PostChip*>(w) : nullptr;
}

TEST(AccessKeyboard, TabReachesAPostArrowsMoveSpaceSelectsReturnOpens) {
  DemoApp app;
  AppModel& model = app.model();
  model.setAnchorDate(app.shell.shell().context().clock->now());
  model.setCalendarMode(CalendarMode::month);
  MainWindow& window = app.main();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.sidebar()->list()->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(window.sidebar()->isAncestorOf(focused()));

  int tabs = 0;
  while (!focusedChip() && tabs < 40) {
    QTest::keyClick(focused(), Qt::Key_Tab);
    ++tabs;
  }
  PostChip* first = focusedChip();
  ASSERT_TRUE(first) << "no post after " << tabs << " Tabs";

  // Down walks the posts one by one, day after day; Up comes back.
  QTest::keyClick(first, Qt::Key_Down);
  PostChip* second = focusedChip();
  ASSERT_TRUE(second);
  EXPECT_NE(second->post().id, first->post().id);
  QTest::keyClick(second, Qt::Key_Up);
  EXPECT_EQ(focusedChip(), first);
  QTest::keyClick(first, Qt::Key_Right);
  ASSERT_TRUE(focusedChip());
  EXPECT_NE(focusedChip()->post().id, first->post().id);
  QTest::keyClick(focusedChip(), Qt::Key_Home);
  EXPECT_EQ(focusedChip(), first);

  // Space selects, Ctrl+Space adds to the selection.
  QTest::keyClick(first, Qt::Key_Space);
  EXPECT_EQ(model.selectedPostIds(), std::set<std::string>{first->post().id});
  QTest::keyClick(first, Qt::Key_Down);
  QTest::keyClick(second, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(model.selectedPostIds(), (std::set<std::string>{first->post().id, second->post().id}));

  // Tab leaves the calendar at once; Shift+Tab comes back to the post last
  // focused (past the day's "more" button, if it has one).
  ASSERT_EQ(focusedChip(), second);
  QTest::keyClick(second, Qt::Key_Tab);
  ASSERT_TRUE(focused());
  EXPECT_FALSE(focusedChip());
  for (int i = 0; i < 3 && focused() && !focusedChip(); ++i)
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focusedChip(), second);

  // The Menu key and Shift+F10 open the post's actions.
  QTest::keyClick(second, Qt::Key_Space);
  EXPECT_TRUE(closesMenu([&] { QTest::keyClick(second, Qt::Key_Menu); }));
  EXPECT_TRUE(closesMenu([&] { QTest::keyClick(second, Qt::Key_F10, Qt::ShiftModifier); }));

  // Return does what a double click does: an editable post opens in the composer.
  // The chip is looked up anew: a change the model applies late (the runtime's
  // start, the seed's events) may have rebuilt the calendar meanwhile.
  PostChip* editable = nullptr;
  for (PostChip* chip : window.findChildren<PostChip*>()) {
    if (chip->isVisible() && isEditable(chip->post())) {
      editable = chip;
      break;
    }
  }
  ASSERT_TRUE(editable);
  const std::string id = editable->post().id;
  editable->setFocus(Qt::OtherFocusReason);
  // A rebuild meanwhile moves the focus to the same post's chip in the new
  // grid. The window's own focus is what counts: under load the offscreen
  // window can be briefly inactive after the menus above close.
  const auto windowChip = [&]() -> PostChip* {
    QWidget* w = window.focusWidget();
    return w && w->inherits("larkwell::PostChip") ? static_cast<PostChip*>(w) : nullptr;
  };
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return windowChip() && windowChip()->post().id == id; }, kPatienceMs));
  QTest::keyClick(windowChip(), Qt::Key_Return);
  ASSERT_TRUE(model.composer());
  ASSERT_TRUE(model.composer()->editing);
  EXPECT_EQ(model.composer()->editing->id, id);
}

TEST(AccessKeyboard, FocusStaysOnThePostWhenTheCalendarIsRebuilt) {
  DemoApp app;
  AppModel& model = app.model();
  model.setAnchorDate(app.shell.shell().context().clock->now());
  model.setCalendarMode(CalendarMode::week);
  MainWindow& window = app.main();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* view = window.findChild<ScheduleView*>();
  ASSERT_TRUE(view && view->timeline());
  PostChip* chip = view->timeline()->navigation().current();
  if (!chip) GTEST_SKIP() << "the demo week holds no post";
  chip->setFocus(Qt::OtherFocusReason);
  const std::string id = chip->post().id;
  model.reloadAll();
  model.setAnchorDate(model.anchorDate());
  QCoreApplication::processEvents();
  ASSERT_TRUE(focusedChip());
  EXPECT_EQ(focusedChip()->post().id, id);
}

TEST(AccessKeyboard, TabLeavesTheListsTableArrowsMoveInItShiftF10OpensTheMenu) {
  DemoApp app;
  AppModel& model = app.model();
  MainWindow& window = app.main();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // After the window is shown: showing it restores the stored mode.
  model.setCalendarMode(CalendarMode::list);
  QCoreApplication::processEvents();
  auto* table = window.findChild<QTableView*>();
  ASSERT_TRUE(table);
  ASSERT_GT(table->model()->rowCount(), 2);
  table->setFocus(Qt::OtherFocusReason);
  table->setCurrentIndex(table->model()->index(0, 0));
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(table->currentIndex().row(), 1);
  EXPECT_EQ(focused(), table);
  QTest::keyClick(table, Qt::Key_Tab);
  EXPECT_NE(focused(), table);
  EXPECT_FALSE(table->isAncestorOf(focused()));

  // Shift+F10 opens the current post's actions, as the Menu key does.
  table->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(closesMenu([&] { QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier); }));
}

// ---- A client reading between actions ----

TEST(AccessReading, ComposerChipsCalendarChipsAndListRowsWithAClientReadingBetween) {
  DemoApp app;
  MainWindow& window = app.main();
  AppModel& model = app.model();
  ReadingClient client;

  // A new post's chips, each turned on and then off: the preview and option
  // columns grow and shrink, their scroll bars come and go.
  for (int composer = 0; composer < 2; ++composer) {
    SCOPED_TRACE(::testing::Message() << "composer " << composer);
    model.setComposer(ComposerRequest::newPost(std::nullopt));
    auto* view = qobject_cast<ComposerView*>(app.sheet());
    ASSERT_TRUE(view);
    QStringList chips;
    for (const AccountChip* chip : view->findChildren<AccountChip*>()) chips << chip->objectName();
    ASSERT_GE(chips.size(), 3);
    client.read(view);
    for (int round = 0; round < 2; ++round) {
      for (const QString& name : chips) {
        // The chips may have been made again: the one by that name now.
        auto* chip = view->findChild<AccountChip*>(name);
        ASSERT_TRUE(chip) << name.toStdString();
        chip->click();
        client.between(view);
      }
    }
    EXPECT_TRUE(view->state().accountIds.empty());
    model.setComposer(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.sheet(); }, kPatienceMs));
  }

  // The calendar's chips, selected one after another (the inspector shows
  // each), in the month and the week.
  model.setAnchorDate(app.shell.shell().context().clock->now());
  for (CalendarMode mode : {CalendarMode::month, CalendarMode::week}) {
    SCOPED_TRACE(wireString(mode));
    model.setCalendarMode(mode);
    QCoreApplication::processEvents();
    client.read(&window);
    QStringList chips;
    for (const PostChip* chip : window.findChildren<PostChip*>()) chips << chip->objectName();
    ASSERT_FALSE(chips.isEmpty());
    for (qsizetype i = 0; i < std::min<qsizetype>(chips.size(), 6); ++i) {
      auto* chip = window.findChild<PostChip*>(chips[i]);
      if (!chip) continue;  // made again for the new selection
      chip->click(Qt::NoModifier);
      client.between(&window);
    }
  }

  // The list's rows, selected one after another.
  model.setCalendarMode(CalendarMode::list);
  QCoreApplication::processEvents();
  auto* list = window.findChild<PostListView*>();
  ASSERT_TRUE(list);
  client.read(&window);
  const int rows = std::min(list->table()->model()->rowCount(), 6);
  ASSERT_GT(rows, 0);
  for (int row = 0; row < rows; ++row) {
    list->table()->selectRow(row);
    client.between(&window);
  }
}

}  // namespace
}  // namespace larkwell
