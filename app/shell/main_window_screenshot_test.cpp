// The main window on a real window system (Xvfb): its picture on the demo
// workspace, which window a shortcut reaches, and where the first sheet opens,
// without a window manager and under one (openbox).

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/shell/main_window.h"
#include "app/shell/shell_test_support.h"
#include "app/ui/screenshot_test_support.h"
#include "core/runtime/demo_seed.h"

namespace larkwell {
namespace {

using testing::ShellHarness;

using testing::kPatienceMs;

// What `xprop` reads of a window's property (the root's without `window`).
QString xprop(const QString& property, std::optional<WId> window = std::nullopt) {
  QProcess process;
  QStringList arguments;
  if (window)
    arguments << QStringLiteral("-id") << QString::number(*window);
  else
    arguments << QStringLiteral("-root");
  arguments << property;
  process.start(QStringLiteral("xprop"), arguments);
  if (!process.waitForFinished(kPatienceMs)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The window ids a property lists ("_NET_ACTIVE_WINDOW(WINDOW): window id # 0x600003").
std::vector<WId> windowIds(const QString& text) {
  std::vector<WId> out;
  static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
  for (const auto& match : hex.globalMatch(text.section(QLatin1Char('#'), 1)))
    out.push_back(WId(match.captured().toULongLong(nullptr, 16)));
  return out;
}

// openbox on the test's display, from construction to destruction; ready
// once it has announced itself on the root window.
class WindowManager {
 public:
  WindowManager() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    started_ =
        process_.waitForStarted(kPatienceMs) &&
        QTest::qWaitFor(
            [] { return !windowIds(xprop(QStringLiteral("_NET_SUPPORTING_WM_CHECK"))).empty(); },
            kPatienceMs);
  }
  ~WindowManager() {
    process_.terminate();
    if (!process_.waitForFinished(kPatienceMs)) process_.kill();
    process_.waitForFinished(kPatienceMs);
  }
  bool started() const { return started_; }

 private:
  QProcess process_;
  bool started_ = false;
};

TEST(MainWindowScreenshot, TheDemoWorkspace) {
  ShellHarness shell;
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  shell.build();
  AppModel& model = shell.model();
  ASSERT_TRUE(model.runtime());
  ASSERT_TRUE(
      DemoSeed::seed(*model.runtime()->service(), false, CalendarContext("America/New_York")));
  model.reloadAll();
  ASSERT_FALSE(model.askHeardFrom());
  ASSERT_FALSE(model.showOnboarding());

  auto* window = static_cast<MainWindow*>(shell.shell().windows().open(kMainWindowId));
  const QImage image = testing::captureWindow(*window, QSize(1280, 820));
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(testing::matchesReference(image, "main_window_demo"));
  EXPECT_EQ(window->sheet(), nullptr);

  // Quit from the menu: the core stops (it never started) and the exit follows.
  QSignalSpy finished(&shell.shell().quitSequence(), &QuitSequence::finished);
  window->action(Commands::Id::quit)->trigger();
  ASSERT_TRUE(finished.count() == 1 || finished.wait(kPatienceMs) ||
              shell.runUntil([&] { return finished.count() == 1; }));
  EXPECT_EQ(shell.exits, 1);
}

TEST(MainWindowKeys, CtrlBackspaceInADialogsTextFieldDeletesNoSelectedPost) {
  ShellHarness shell;
  shell.harness.environment["LW_SEED_DEMO"] = "1";
  const auto x = testing::shellAccount(Network::x, "maker");
  const auto post = testing::shellPost({x}, PostStatus::draft);
  shell.store({post}, {x});
  shell.build().showMain();
  auto* window = shell.shell().mainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, kPatienceMs));
  AppModel& model = shell.model();
  model.setSelectedPostIds({post.id});

  QDialog dialog(window);
  dialog.setWindowTitle(QStringLiteral("Sheet"));
  dialog.setWindowModality(Qt::WindowModal);
  auto* field = new QLineEdit(&dialog);
  field->setAccessibleName(QStringLiteral("Text"));
  (new QVBoxLayout(&dialog))->addWidget(field);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, kPatienceMs));
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("hello world"));
  QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
  QCoreApplication::processEvents();
  // The key edited the field and reached no command of the main window.
  EXPECT_EQ(field->text(), QStringLiteral("hello "));
  EXPECT_TRUE(model.pendingIds().empty());
  EXPECT_TRUE(model.post(post.id));

  // In the main window itself the same key deletes the selected post.
  dialog.close();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, kPatienceMs));
  QTest::keyClick(window, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_TRUE(model.pendingIds().contains(post.id) ||
              shell.runUntil([&] { return !model.post(post.id).has_value(); }));
  EXPECT_TRUE(shell.runUntil([&] { return !model.post(post.id).has_value(); }));
}

TEST(MainWindowSheets, TheFirstRunSheetOpensInFrontOfTheMiddleOfItsWindowWhole) {
  ShellHarness shell;
  shell.harness.environment.erase("LW_SEED_DEMO");
  shell.build().showMain();
  MainWindow* window = shell.shell().mainWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
  QWidget* sheet = window->sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Welcome to Larkwell"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, kPatienceMs));
  const QRect frame = sheet->frameGeometry();
  EXPECT_TRUE(window->frameGeometry().contains(frame));
  EXPECT_LE((frame.center() - window->frameGeometry().center()).manhattanLength(), 2);
  // In front of the window: the screen shows the sheet where it lies.
  const QImage own = sheet->grab().toImage().convertToFormat(QImage::Format_RGB32);
  double shownShare = 0;
  const bool shown = QTest::qWaitFor(
      [&] {
        const QRect at = sheet->geometry();
        const QImage screen = sheet->screen()
                                  ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        if (screen.size() != own.size()) return false;
        qint64 same = 0;
        for (int y = 0; y < own.height(); ++y)
          for (int x = 0; x < own.width(); ++x) same += own.pixel(x, y) == screen.pixel(x, y);
        shownShare = double(same) / (qint64(own.width()) * own.height());
        return shownShare > 0.9;
      },
      kPatienceMs);
  EXPECT_TRUE(shown) << "the screen shows " << shownShare * 100 << "% of the sheet";
}

TEST(MainWindowSheets, UnderAWindowManagerTheFirstRunSheetIsAboveItsWindowAndActive) {
  WindowManager manager;
  ASSERT_TRUE(manager.started()) << "openbox did not start (scripts/install-deps installs it)";
  ShellHarness shell;
  shell.harness.environment.erase("LW_SEED_DEMO");
  shell.build().showMain();
  MainWindow* window = shell.shell().mainWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->sheet() != nullptr; }, kPatienceMs));
  QWidget* sheet = window->sheet();
  EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Welcome to Larkwell"));
  const WId own = window->winId();
  const WId above = sheet->winId();
  // The window manager keeps a transient above the window it belongs to.
  EXPECT_EQ(windowIds(xprop(QStringLiteral("WM_TRANSIENT_FOR"), above)), std::vector<WId>{own});

  // Once the window manager has placed both, the sheet lies above its
  // window and has the focus: the window behind it takes no input.
  auto order = [] { return windowIds(xprop(QStringLiteral("_NET_CLIENT_LIST_STACKING"))); };
  auto position = [](const std::vector<WId>& ids, WId id) {
    return std::find(ids.begin(), ids.end(), id) - ids.begin();
  };
  std::vector<WId> stacking;
  std::vector<WId> active;
  const bool inFront = QTest::qWaitFor(
      [&] {
        stacking = order();
        active = windowIds(xprop(QStringLiteral("_NET_ACTIVE_WINDOW")));
        const auto sheetAt = position(stacking, above);
        const auto windowAt = position(stacking, own);
        return sheetAt < qsizetype(stacking.size()) && windowAt < qsizetype(stacking.size()) &&
               sheetAt > windowAt && active == std::vector<WId>{above};
      },
      kPatienceMs);
  EXPECT_TRUE(inFront) << "stacking (bottom to top): "
                       << xprop(QStringLiteral("_NET_CLIENT_LIST_STACKING")).toStdString()
                       << "active: " << xprop(QStringLiteral("_NET_ACTIVE_WINDOW")).toStdString()
                       << "window " << own << ", sheet " << above;
  EXPECT_TRUE(QTest::qWaitForWindowActive(sheet, kPatienceMs));
  // And it stays there once everything has settled.
  QCoreApplication::processEvents();
  stacking = order();
  EXPECT_GT(position(stacking, above), position(stacking, own));
}

}  // namespace
}  // namespace larkwell
