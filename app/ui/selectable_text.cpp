/*
 * Turns a text editor into a label whose height follows its width. The constructor switches off
 * editing, frame and scroll bars, so text that does not fit could not be scrolled to; the size
 * hints therefore have to report the full height. They all go through heightForWidth, and a change
 * of width asks the layout to query it again.
 */
#include "app/ui/selectable_text.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace larkwell {

SelectableText::SelectableText(const QString& text, int idealWidth, QWidget* parent)
    : QTextEdit(parent), idealWidth_(idealWidth) {
  setReadOnly(true);
  setAcceptRichText(false);
  setPlainText(text);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // On the surroundings' colour, like a label.
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // Without the document's default margin, the measured height is that of the lines alone.
  document()->setDocumentMargin(0);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int SelectableText::heightForWidth(int width) const {
  // Measured on a copy, because setting a width on the live document would lay out the shown text
  // again in the middle of a size query.
  const std::unique_ptr<QTextDocument> copy(document()->clone());
  copy->setDefaultFont(font());
  // At least 1, since a negative text width tells QTextDocument not to wrap.
  copy->setTextWidth(std::max(1, width - 2 * frameWidth()));
  return int(std::ceil(copy->size().height())) + 2 * frameWidth();
}

QSize SelectableText::sizeHint() const {
  // The width of the text on one line, with two pixels to spare; short text asks for this and
  // longer text for idealWidth_.
  const int natural = fontMetrics().horizontalAdvance(toPlainText()) + 2 * frameWidth() + 2;
  const int width = std::min(idealWidth_, natural);
  return {width, heightForWidth(width)};
}

QSize SelectableText::minimumSizeHint() const {
  const int width = std::min(idealWidth_, fontMetrics().averageCharWidth() * 12);
  return {width, heightForWidth(width)};
}

void SelectableText::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // A new width may take more lines: ask the layout for them.
  if (event->size().width() != event->oldSize().width()) updateGeometry();
}

}  // namespace larkwell
