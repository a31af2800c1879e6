#pragma once
// The grouped form the settings tabs and the feedback window are laid out
// in: sections, each an optional header over a rounded box of rows and an
// optional footer in the secondary colour, inside a scroll area; labelled
// rows with the value at the trailing end; and the small pieces several tabs
// share (a secondary or caption text, a glyph with a text, a stepper over a
// whole number, a selectable code box with a Copy button).

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

#include "app/ui/components.h"
#include "app/ui/tokens.h"

class QProgressBar;
class QToolButton;

namespace larkwell {

class Clipboard;

// A label for outside or fixed text, shown as plain text and wrapped.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// The same in the secondary colour, in `font` when given.
QLabel* secondaryLabel(const QString& text, std::optional<QFont> font = std::nullopt,
                       QWidget* parent = nullptr);
// Colours a label's text with a design colour, following its palette.
void colourLabel(QLabel* label, ComponentColor color);
// A small busy bar for work of unknown length, named "Working".
QProgressBar* spinner(QWidget* parent);

// One section: header, the rows' box, footer.
class FormSection final : public QWidget {
  Q_OBJECT
 public:
  explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);
  // Adds a row (a widget or a layout) to the box.
  void addRow(QWidget* row);
  void addRow(QLayout* row);
  // The label in a column of its own on the left, the field filling the rest.
  QWidget* addField(const QString& label, QWidget* field);
  // "Label ........ value" with `value` a widget.
  QWidget* addLabelled(const QString& label, QWidget* value);
  void setFooter(const QString& text);
  QLabel* footer() const { return footer_; }
  QLabel* header() const { return header_; }
  QVBoxLayout* rows() const { return rows_; }
  // Drops every row.
  void clearRows();

 private:
  QLabel* header_ = nullptr;
  QFrame* box_;
  QVBoxLayout* rows_;
  QLabel* footer_;
};

// A scrolling column of sections.
class GroupedForm final : public QScrollArea {
  Q_OBJECT
 public:
  explicit GroupedForm(QWidget* parent = nullptr);
  FormSection* addSection(const QString& header = {});
  void addWidget(QWidget* widget);
  QVBoxLayout* column() const { return column_; }

 private:
  QVBoxLayout* column_;
};

// "Label: n" with − and + buttons; each press moves `value` by one step and
// calls `changed`.
class WholeStepper final : public QWidget {
  Q_OBJECT
 public:
  using Text = std::function<QString(int64_t)>;
  WholeStepper(Text text, int64_t min, int64_t max, int64_t step, QWidget* parent = nullptr);
  void setValue(int64_t value);
  int64_t value() const { return value_; }
  QToolButton* up() const { return up_; }
  QToolButton* down() const { return down_; }
  std::function<void(int64_t)> changed;

 private:
  void refresh();
  Text text_;
  int64_t min_, max_, step_;
  int64_t value_ = 0;
  QLabel* label_;
  QToolButton* down_;
  QToolButton* up_;
};

// Monospaced selectable text with a Copy button that puts it on `clipboard`
// and calls `copied`.
class CodeBox final : public QFrame {
  Q_OBJECT
 public:
  CodeBox(const QString& text, Clipboard& clipboard, std::function<void()> copied,
          QWidget* parent = nullptr);
  QString text() const;

 private:
  QLabel* text_;
};

// A rounded box on the faint fill, for code and previews.
void styleWell(QFrame* frame, int radius);

}  // namespace larkwell
