/*
 * Checks that outside text comes through labels, tooltips, titles and message boxes unchanged,
 * with no markup, link or mnemonic taking effect. One string holding markup, a local image, an
 * ampersand and links serves most cases. Each test passes it through a helper and then reads it
 * back from the Qt object, or from a document that renders it. The last test turns to the label
 * walk itself, showing that it reports a guessing label and stops once the label is set as plain
 * text.
 */
#include "app/ui/plain_text.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

// An agent's post with markup, an image from a local file, an ampersand and links.
const QString kOutside = QStringLiteral(
    "<b>Launch</b> <img src=\"file:///etc/hostname\"> Tom & Jerry "
    "<a href=\"file:///tmp/x\">docs</a> https://x.io/p");

// What a menu or a button shows for a title: "&&" is one "&", a lone "&"
// marks the mnemonic and is not shown.
QString shownTitle(const QString& title) {
  // The increment inside the condition steps over the first "&", and the character after it is
  // copied whatever it is. So "Tom && Jerry" gives "Tom & Jerry" and "&x" gives "x", while a lone
  // "&" at the end is dropped.
  QString out;
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title[i] == QLatin1Char('&') && ++i == title.size()) break;
    out += title[i];
  }
  return out;
}

TEST(PlainText, LabelShowsOutsideTextVerbatim) {
  std::unique_ptr<QLabel> label(PlainText::label(kOutside));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), kOutside);
  EXPECT_FALSE(label->openExternalLinks());
  QAccessibleInterface* item = QAccessible::queryAccessibleInterface(label.get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(QAccessible::Name), kOutside);
}

TEST(PlainText, ToolTipRendersBackToTheText) {
  for (const QString& text :
       {kOutside, QStringLiteral("two\nlines  and\ta tab"), QStringLiteral("plain")}) {
    const QString tip = PlainText::toolTip(text);
    // Tooltips guess; the escaped form is always taken as rich text, which
    // renders to exactly the original.
    EXPECT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
    // The second text is the demanding one: its line feed must survive as a line break, and its
    // double space and tab would collapse in ordinary HTML.
    QTextDocument document;
    document.setHtml(tip);
    EXPECT_EQ(document.toPlainText(), text);
  }
  EXPECT_EQ(PlainText::toolTip(QString()), QString());
}

TEST(PlainText, MenuAndButtonTitlesShowTheTextAndMakeNoMnemonic) {
  // The suffix adds the two things a menu would act on: a tab, which starts the shortcut column,
  // and "&x", which would mark a mnemonic.
  const QString text = kOutside + QStringLiteral("\tCtrl+Q &x");
  const QString title = PlainText::title(text);
  QMenu menu;
  QAction* action = menu.addAction(title);
  QPushButton button(title);
  EXPECT_EQ(shownTitle(action->text()), QString(text).replace(QLatin1Char('\t'), QLatin1Char(' ')));
  EXPECT_FALSE(action->text().contains(QLatin1Char('\t')));
  EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());
  EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());
  EXPECT_EQ(shownTitle(button.text()), shownTitle(action->text()));
}

TEST(PlainText, MessageBoxShowsEveryTextVerbatim) {
  const auto box = PlainText::messageBox(QMessageBox::Warning, QStringLiteral("Publishing failed"),
                                         kOutside, kOutside);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), kOutside);
  EXPECT_EQ(box->informativeText(), kOutside);
  int shown = 0;
  for (const QLabel* label : box->findChildren<QLabel*>()) {
    // Labels without text, such as one holding only an icon, have nothing to compare.
    if (label->text().isEmpty()) continue;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_FALSE(label->openExternalLinks()) << label->objectName().toStdString();
    EXPECT_EQ(label->text(), kOutside);
    ++shown;
  }
  // The count proves that the loop met both the main and the informative label and did not pass by
  // finding none.
  EXPECT_EQ(shown, 2);
}

TEST(PlainText, AConfirmationHoldsItsActionAndCancelAndEscapeCancels) {
  const auto box = PlainText::messageBox(QMessageBox::Warning, QStringLiteral("Delete?"),
                                         QStringLiteral("Delete?"));
  QPushButton* action = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
  QAbstractButton* cancel = box->addButton(QMessageBox::Cancel);
  // The box has to be shown before the buttons are counted, since Qt adds its default OK only at
  // that point.
  box->show();
  // Qt adds no OK of its own beside the two.
  EXPECT_EQ(box->buttons().size(), 2);
  EXPECT_TRUE(box->buttons().contains(action));
  EXPECT_TRUE(box->buttons().contains(cancel));
  QTest::keyClick(box.get(), Qt::Key_Escape);
  EXPECT_EQ(box->clickedButton(), cancel);
  EXPECT_FALSE(box->isVisible());
}

TEST(PlainText, WalkFindsRichTextLabelsOutsideTheAllowList) {
  const testing::ScopedFormatLocale pinned("en_US", "America/New_York");
  const auto gallery = testing::componentGallery();
  // The gallery starts with no findings, so whatever is reported below comes from the two labels
  // added here.
  EXPECT_EQ(testing::richTextLabels(*gallery), QStringList());

  // A label left to guess, and a fixed text that is rich on purpose.
  auto* guessing = new QLabel(kOutside, gallery.get());
  auto* fixed = new QLabel(QStringLiteral("<b>Larkwell</b>"), gallery.get());
  fixed->setTextFormat(Qt::RichText);
  EXPECT_EQ(testing::richTextLabels(*gallery, {QStringLiteral("<b>Larkwell</b>")}),
            QStringList{kOutside});
  // The words stay the same and only the format changes, which is enough to take the label off the
  // list.
  PlainText::setText(*guessing, kOutside);
  EXPECT_EQ(testing::richTextLabels(*gallery, {fixed->text()}), QStringList());
}

}  // namespace
}  // namespace larkwell
