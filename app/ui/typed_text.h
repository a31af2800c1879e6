#pragma once
// Text boxes that give back what was put in and typed. A QPlainTextEdit
// turns text into paragraphs: setPlainText() breaks a paragraph at every LF,
// CR, CR LF and U+2029, and toPlainText() returns no-break spaces as spaces
// and U+2028 and U+2029 as LF, so a post, a note or a message would change on
// its way through the box. These helpers set a box's text remembering which
// paragraph break stood for which separator, and read it back block by block:
// every character comes back as it was, a separator the user did not remove
// included, and only the breaks the box itself made (Return, a paste, an
// undone deletion) read as LF.

#include <QString>

#include <string>

class QPlainTextEdit;

namespace larkwell::TypedText {

// Shows `text` in the box (as setPlainText(): the cursor at the start, no
// undo history).
void set(QPlainTextEdit& box, const QString& text);
void set(QPlainTextEdit& box, const std::string& utf8);

// The box's text: unchanged since set(), exactly what was set.
QString text(const QPlainTextEdit& box);
std::string utf8(const QPlainTextEdit& box);

}  // namespace larkwell::TypedText
