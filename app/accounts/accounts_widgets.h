#pragma once
// The small widgets the accounts views share: the copyable code box, list
// items with a symbol, the tinted information cards, and labels in the
// secondary style. Built and used on the main thread.

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <string>

#include "app/accounts/account_rules.h"
#include "app/ui/components.h"

class QToolButton;

namespace larkwell {

class AppModel;
class Clipboard;

inline QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// The property session replay reads to mask a widget's pixels.
inline constexpr const char* kReplayMaskProperty = "telvarReplayMask";
// Marks a widget as masked in session replay (text fields that hold
// credentials or an authorisation address).
void markReplaySensitive(QWidget* widget);

// The colour a hue names, in the widget's palette.
QColor hueColor(Hue hue, const QPalette& palette);
ComponentColor componentColor(Hue hue);
// The glyph of the icon font that stands for a symbol name.
const char* glyphFor(const std::string& symbol);

// A plain-text label in the given font, wrapping, optionally secondary.
QLabel* textLabel(const std::string& text, const QFont& font, bool secondary,
                  QWidget* parent = nullptr);
void setSecondary(QWidget* widget);
void setForeground(QWidget* widget, Hue hue);
Tag* makeTag(const TagLook& tag, QWidget* parent = nullptr);
// A one-pixel separator line in the hairline colour.
QWidget* hairline(QWidget* parent);

// A symbol in a colour beside a text that wraps over as many lines as it
// needs; named by its text.
class BulletLabel final : public QWidget {
  Q_OBJECT
 public:
  BulletLabel(const std::string& text, const std::string& symbol, std::optional<Hue> hue,
              const QFont& font, QWidget* parent = nullptr);
  QString text() const;

 private:
  QLabel* label_;
};

// A tinted card with a symbol and a text, named by its identifier.
class NoteCard final : public QFrame {
  Q_OBJECT
 public:
  explicit NoteCard(const Guide::Note& note, QWidget* parent = nullptr);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Hue fill_;
  double opacity_;
  QLabel* label_;
};

// A box of monospaced, selectable text with a copy button: the copy puts
// exactly the text on the clipboard and shows the toast "Copied".
class CopyableCode final : public QFrame {
  Q_OBJECT
 public:
  CopyableCode(AppModel& model, Clipboard& clipboard, const QString& text,
               QWidget* parent = nullptr);
  QString text() const { return text_; }
  void setText(const QString& text);
  QToolButton* copyButton() const { return copy_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppModel& model_;
  Clipboard& clipboard_;
  QString text_;
  QLabel* label_;
  QToolButton* copy_;
};

}  // namespace larkwell
