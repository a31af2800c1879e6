#pragma once
// Outside text (posts, handles, errors, agents' texts) is shown exactly as
// written. Qt guesses rich text in labels, tooltips and message boxes: a post
// reading `<img src="file:…">` would render as HTML and could load a local
// file, and a link in it could be opened. These helpers are the one way such
// text reaches those places.

#include <QLabel>
#include <QMessageBox>
#include <QString>

#include <memory>

namespace larkwell::PlainText {

// Sets the label's text as plain text (no HTML, no links).
void setText(QLabel& label, const QString& text);
// A new label showing `text` as plain text; the parent owns it.
QLabel* label(const QString& text, QWidget* parent = nullptr);

// A tooltip that shows `text` as written: tooltips always guess, so the text
// is escaped into a paragraph that renders back to exactly itself.
QString toolTip(const QString& text);
// The widget's tooltip shows `text` as written, and assistive technology
// reads the same text: Qt describes a widget by its tooltip, markup included,
// unless it has a description of its own.
void setToolTip(QWidget& widget, const QString& text);

// A title Qt reads for a keyboard mnemonic (button, check box, menu item,
// tab, group box, a label with a buddy) that is not ours to mark: "&" doubled,
// so it shows and makes no mnemonic, and tabs as spaces (in a menu a tab
// starts the shortcut column). Every outside text (names, handles, post
// texts, file and network names) and every wording with an "&" goes through
// it.
QString title(const QString& text);

// The text for a place that runs it on as one paragraph (a chip, a row):
// every line or paragraph break (line feed, carriage return, vertical tab,
// form feed, next line, U+2028, U+2029) reads as a space, as a line feed
// does. A painter shows those separators as nothing, joining the words
// around them.
QString breaksAsSpaces(const QString& text);

// A message box whose title, text and informative text all show as written.
// It has no buttons: the caller adds its action and Cancel (Escape presses
// Cancel). A box shown with none gets Qt's OK.
std::unique_ptr<QMessageBox> messageBox(QMessageBox::Icon icon, const QString& title,
                                        const QString& text, const QString& informative = {},
                                        QWidget* parent = nullptr);

}  // namespace larkwell::PlainText
