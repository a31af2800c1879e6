/*
 * Puts text in a plain-text box through TypedText, edits the box with key presses, and compares
 * what TypedText reads back with what went in. The first test runs a table of awkward texts
 * through one box and one line field; the second applies a table of edits around the separators of
 * one fixed text. Rows share a box, so a row depends on TypedText::set replacing the text and the
 * breaks left by the row before. Breaks made by editing read as LF, while breaks that came with
 * the text keep their form.
 */
#include "app/ui/typed_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace larkwell {
namespace {

QString u8(const char* text) {
  return QString::fromUtf8(text);
}

// Texts an agent or a person may write, with characters a text box tends to
// change.
struct Sample {
  const char* name;
  const char* text;
};
const Sample kSamples[] = {
    {"no-break spaces", "Launch\u00a0day,\u00a0\u00a0now\u202f!"},
    {"line separator", "one\u2028two"},
    {"paragraph separator", "one\u2029two\u2029"},
    {"CR LF", "one\r\ntwo\r\n"},
    {"lone CR", "one\rtwo"},
    {"LF", "one\ntwo\n\n"},
    {"zero-width joiners", "\U0001F468\u200D\U0001F469\u200D\U0001F467 a\u200Cb"},
    {"variation selectors", "\u2764\uFE0F \u263A\uFE0E \u0030\uFE0F\u20E3"},
    {"direction marks", "\u200F\u05E9\u05DC\u05D5\u05DD\u200E ok \u202Eevil\u202C \u2067x\u2069"},
    {"emoji sequences",
     "\U0001F1EB\U0001F1F7 \U0001F44D\U0001F3FD \U0001F3F4\U000E0067\U000E0062"
     "\U000E0073\U000E0063\U000E0074\U000E007F"},
    {"tabs and frame markers", "a\tb\uFDD0c\uFDD1d"},
    {"all at once", "\u00a0\r\n\u2028\u2029\r\u200D\n\uFE0F\u200E"},
};

// Moving without KeepAnchor drops a selection, so the keys insert there and replace nothing.
void typeAt(QPlainTextEdit& box, QTextCursor::MoveOperation where, const QString& keys) {
  box.moveCursor(where);
  QTest::keyClicks(&box, keys);
}

TEST(TypedText, EveryCharacterComesBackAndOnlyTheBoxsOwnBreaksReadAsLineFeeds) {
  QPlainTextEdit box;
  QLineEdit line;
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    const QString text = u8(sample.text);

    // Not edited: byte for byte.
    TypedText::set(box, text);
    EXPECT_EQ(TypedText::text(box), text);
    EXPECT_EQ(TypedText::utf8(box), std::string(sample.text));
    TypedText::set(box, std::string(sample.text));
    EXPECT_EQ(TypedText::text(box), text);

    // Typing keeps everything else.
    typeAt(box, QTextCursor::End, QStringLiteral("!"));
    EXPECT_EQ(TypedText::text(box), text + QStringLiteral("!"));
    typeAt(box, QTextCursor::Start, QStringLiteral("?"));
    EXPECT_EQ(TypedText::text(box), QStringLiteral("?") + text + QStringLiteral("!"));
    // Return is the box's own break.
    box.moveCursor(QTextCursor::End);
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, QStringLiteral("x"));
    // The new break is LF whatever breaks the sample holds: "one\rtwo" ends as "?one\rtwo!\nx".
    EXPECT_EQ(TypedText::text(box), QStringLiteral("?") + text + QStringLiteral("!\nx"));

    // A line field keeps the text as given and as typed.
    line.setText(text);
    EXPECT_EQ(line.text(), text);
    // false moves without selecting; with the text selected, "!" would replace it.
    line.end(false);
    QTest::keyClicks(&line, QStringLiteral("!"));
    EXPECT_EQ(line.text(), text + QStringLiteral("!"));
  }
}

TEST(TypedText, EditsNextToAKeptSeparatorMoveItOrRemoveIt) {
  const QString text = u8("a\u2029b\r\nc");
  struct Case {
    const char* name;
    std::function<void(QPlainTextEdit&)> edit;
    const char* expected;
  } cases[] = {
      {"Return before it",
       [](QPlainTextEdit& box) {
         box.moveCursor(QTextCursor::Start);
         // The cursor stops between "a" and the separator, so the new LF comes first and U+2029
         // stays in front of "b".
         box.moveCursor(QTextCursor::EndOfBlock);
         QTest::keyClick(&box, Qt::Key_Return);
       },
       "a\n\u2029b\r\nc"},
      {"Return after it",
       [](QPlainTextEdit& box) {
         box.moveCursor(QTextCursor::Start);
         box.moveCursor(QTextCursor::NextBlock);
         QTest::keyClick(&box, Qt::Key_Return);
       },
       "a\u2029\nb\r\nc"},
      {"typing on both sides",
       [](QPlainTextEdit& box) {
         box.moveCursor(QTextCursor::Start);
         box.moveCursor(QTextCursor::EndOfBlock);
         QTest::keyClicks(&box, QStringLiteral("1"));
         box.moveCursor(QTextCursor::NextBlock);
         QTest::keyClicks(&box, QStringLiteral("2"));
       },
       "a1\u20292b\r\nc"},
      {"Backspace removes it",
       [](QPlainTextEdit& box) {
         box.moveCursor(QTextCursor::Start);
         box.moveCursor(QTextCursor::NextBlock);
         // At the start of a block, Backspace joins it to the one before; the later CR LF must
         // stay with its own break.
         QTest::keyClick(&box, Qt::Key_Backspace);
       },
       "ab\r\nc"},
      {"Delete removes the other",
       [](QPlainTextEdit& box) {
         box.moveCursor(QTextCursor::Start);
         box.moveCursor(QTextCursor::NextBlock);
         box.moveCursor(QTextCursor::EndOfBlock);
         QTest::keyClick(&box, Qt::Key_Delete);
       },
       "a\u2029bc"},
      {"a selection typed over",
       [](QPlainTextEdit& box) {
         box.moveCursor(QTextCursor::Start);
         box.moveCursor(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
         // The first step selects "a", the second the separator, which counts as one character.
         box.moveCursor(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
         QTest::keyClicks(&box, QStringLiteral("z"));
       },
       "zb\r\nc"},
      {"a pasted break is the box's own",
       [](QPlainTextEdit& box) {
         box.moveCursor(QTextCursor::End);
         // An inserted U+2029 reads back as LF, but the no-break space that comes with it is kept.
         box.insertPlainText(QString::fromUtf8("\u2029d\u00a0e"));
       },
       "a\u2029b\r\nc\nd\u00a0e"},
      {"everything removed",
       [](QPlainTextEdit& box) {
         box.selectAll();
         QTest::keyClick(&box, Qt::Key_Delete);
         // A separator that outlived the deletion would show up beside "new".
         QTest::keyClicks(&box, QStringLiteral("new"));
       },
       "new"},
  };
  QPlainTextEdit box;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypedText::set(box, text);
    c.edit(box);
    EXPECT_EQ(TypedText::text(box), u8(c.expected));
  }
  // A box given its text some other way reads its breaks as LF.
  QPlainTextEdit plain;
  plain.setPlainText(text);
  EXPECT_EQ(TypedText::text(plain), u8("a\nb\nc"));
}

}  // namespace
}  // namespace larkwell
