/*
 * Puts a long error in a panel narrower than the text's ideal width and checks that it wraps and
 * is shown whole.
 */
#include "app/ui/selectable_text.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace larkwell {
namespace {

TEST(SelectableText, ShowsALongMessageWholeOnAsManyLinesAsItTakes) {
  const QString message = QStringLiteral(
      "filesystem error: cannot create directories: Permission denied "
      "[/home/someone/.local/share/larkwell/a-folder-with-a-rather-long-name/media/thumbnails]");
  QWidget panel;
  auto* column = new QVBoxLayout(&panel);
  auto* text = new SelectableText(message, 420, &panel);
  column->addWidget(text);
  column->addStretch();
  panel.resize(300, 400);
  panel.show();
  // Runs the layout at once, so the sizes read below are settled without waiting for events.
  column->activate();
  EXPECT_EQ(text->toPlainText(), message);
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  const int oneLine = text->fontMetrics().lineSpacing();
  // Several lines, every one of them shown: the path wraps inside itself.
  EXPECT_GT(text->heightForWidth(text->width()), 3 * oneLine);
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));
  // The text would like 420 pixels but has to accept the panel's 300.
  EXPECT_LE(text->width(), 300);
}

}  // namespace
}  // namespace larkwell
