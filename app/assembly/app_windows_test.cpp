// Every window of the application, built on the demo workspace with outside
// texts that hold "&": no control takes a keyboard mnemonic from a text that
// is not ours.

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>

#include <gtest/gtest.h>

#include "app/assembly/app_windows_test_support.h"
#include "app/shell/main_window.h"

namespace larkwell {
namespace {

using testing::AppWindows;

// Whether a title makes a keyboard mnemonic: a single "&" before a character
// ("&&" shows one "&").
bool makesMnemonic(const QString& title) {
  for (qsizetype i = 0; i + 1 < title.size(); ++i) {
    if (title[i] != QLatin1Char('&')) continue;
    if (title[i + 1] != QLatin1Char('&')) return true;
    ++i;
  }
  return false;
}

// The titles under `root` that Qt reads for mnemonics: buttons (push, tool,
// check and radio), actions (menus and their items), tabs, group boxes and
// labels that name a buddy.
QStringList titles(const QWidget& root) {
  QStringList out;
  for (const auto* button : root.findChildren<QAbstractButton*>()) out << button->text();
  for (const auto* action : root.findChildren<QAction*>()) out << action->text();
  for (const auto* bar : root.findChildren<QTabBar*>())
    for (int i = 0; i < bar->count(); ++i) out << bar->tabText(i);
  for (const auto* box : root.findChildren<QGroupBox*>()) out << box->title();
  for (const auto* label : root.findChildren<QLabel*>())
    if (label->buddy() && label->textFormat() != Qt::RichText) out << label->text();
  return out;
}

// Our deliberate mnemonics: the menu bar's titles.
const QStringList kDeliberate = {QStringLiteral("&File"), QStringLiteral("&View"),
                                 QStringLiteral("&Go"), QStringLiteral("&Post"),
                                 QStringLiteral("&Help")};

TEST(AppWindows, NoControlTakesAMnemonicFromAnOutsideText) {
  AppWindows app;
  ASSERT_TRUE(app.shell.model().runtime());
  int windows = 0;
  bool approveShown = false;
  app.forEachWindow([&](const QString& name, QWidget& window) {
    ++windows;
    for (const QString& title : titles(window)) {
      if (kDeliberate.contains(title)) continue;
      EXPECT_FALSE(makesMnemonic(title)) << name.toStdString() << ": " << title.toStdString();
    }
    for (const auto* button : window.findChildren<QAbstractButton*>()) {
      if (button->objectName() != QStringLiteral("inspector-approve")) continue;
      approveShown = true;
      EXPECT_EQ(button->text(), QStringLiteral("Approve && Publish"));
      QAccessibleInterface* item =
          QAccessible::queryAccessibleInterface(const_cast<QAbstractButton*>(button));
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Approve & Publish"));
    }
  });
  EXPECT_GE(windows, 20);
  // The selected proposal has no time: the inspector offers to publish it now.
  EXPECT_TRUE(approveShown);
}

}  // namespace
}  // namespace larkwell
