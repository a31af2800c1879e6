/*
 * Lays out settings as a scrolling column of boxed sections and supplies the labels, stepper and
 * code box that go into them. A form creates its sections, a section takes rows into its box, and
 * Qt's parent links then own what was added. Colours follow the theme: coloured labels carry a
 * filter that reapplies their colour on a palette change, and wells name palette roles in their
 * style sheet. Cleared rows are hidden at once and deleted later.
 */
#include "app/settings/settings_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>

#include "app/ui/accessibility.h"
#include "app/ui/clipboard.h"

namespace larkwell {

namespace {

// Keeps a label's colour in step with its palette (light or dark).
class LabelColour final : public QObject {
 public:
  // As a child of the label it is deleted along with it, so label_ stays valid for the life of the
  // filter.
  LabelColour(QLabel* label, ComponentColor color) : QObject(label), label_(label), color_(color) {
    label->installEventFilter(this);
    apply();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange) apply();
    // Only watches: returning false lets the label handle the event as well.
    return false;
  }

 private:
  void apply() {
    QPalette p = label_->palette();
    const QColor c = color_.resolve(p);
    // Setting the palette below sends another PaletteChange, which leads straight back here. The
    // second pass finds the colour already in place and stops; without this check the calls would
    // not end.
    if (p.color(QPalette::WindowText) == c) return;
    p.setColor(QPalette::WindowText, c);
    label_->setPalette(p);
  }
  QLabel* label_;
  ComponentColor color_;
};

}  // namespace

QProgressBar* spinner(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  // Equal limits of 0 turn the bar into a moving busy indicator with no percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(40);
  bar->setAccessibleName(QStringLiteral("Working"));
  return bar;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Left to itself, a QLabel guesses whether a string is rich text. With the format fixed, markup
  // in outside text appears as the characters it is made of.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  return label;
}

QLabel* secondaryLabel(const QString& text, std::optional<QFont> font, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  if (font) label->setFont(*font);
  colourLabel(label, Tone::neutral);
  return label;
}

void colourLabel(QLabel* label, ComponentColor color) {
  for (QObject* child : label->children()) {
    if (auto* old = dynamic_cast<LabelColour*>(child)) delete old;
  }
  // The label owns the new filter, which colours the text at once and again on each palette
  // change.
  new LabelColour(label, color);
}

// The style is tied to the frame's object name so that labels and buttons inside do not pick up
// the border and background. Name the frame before calling this and keep the name afterwards, or
// the rule no longer matches. A frame called "formBox" with radius 8 gets a rule starting with
// #formBox and ending in border-radius: 8px.
void styleWell(QFrame* frame, int radius) {
  frame->setObjectName(frame->objectName().isEmpty() ? QStringLiteral("well")
                                                     : frame->objectName());
  frame->setAutoFillBackground(false);
  frame->setStyleSheet(QStringLiteral("#%1 { background: palette(alternate-base); "
                                      "border: 1px solid palette(midlight); border-radius: %2px; }")
                           .arg(frame->objectName())
                           .arg(radius));
}

// ---- FormSection ----

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // With no header text there is no label at all, so header() returns null for such a section.
  if (!header.isEmpty()) {
    header_ = plainLabel(header, this);
    header_->setFont(dsSection());
    layout->addWidget(header_);
  }
  box_ = new QFrame(this);
  box_->setObjectName(QStringLiteral("formBox"));
  styleWell(box_, 8);
  rows_ = new QVBoxLayout(box_);
  rows_->setContentsMargins(12, 10, 12, 10);
  rows_->setSpacing(8);
  layout->addWidget(box_);
  footer_ = secondaryLabel({}, dsCaption(), this);
  footer_->hide();
  layout->addWidget(footer_);
}

void FormSection::addRow(QWidget* row) {
  // The layout makes the box the row's parent, whatever parent the row was created with.
  rows_->addWidget(row);
}

void FormSection::addRow(QLayout* row) {
  rows_->addLayout(row);
}

QWidget* FormSection::addLabelled(const QString& label, QWidget* value) {
  auto* row = new QWidget(box_);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* name = plainLabel(label, row);
  name->setWordWrap(false);
  layout->addWidget(name);
  layout->addStretch();
  layout->addWidget(value);
  if (auto* l = qobject_cast<QLabel*>(value)) {
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A screen reader reads a label's own text as its name, so the row's label is added as a
    // description to say what the value belongs to. A value that already has an accessible name is
    // left alone.
    if (l->accessibleName().isEmpty()) l->setAccessibleDescription(label);
  } else {
    name->setBuddy(value);
  }
  rows_->addWidget(row);
  return row;
}

QWidget* FormSection::addField(const QString& label, QWidget* field) {
  auto* row = new QWidget(box_);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* name = plainLabel(label, row);
  // The fixed width lines up the fields of all rows. Top alignment and the margin of 4 keep the
  // label level with the first line of a field several lines high.
  name->setFixedWidth(150);
  name->setAlignment(Qt::AlignRight | Qt::AlignTop);
  name->setContentsMargins(0, 4, 0, 0);
  name->setBuddy(field);
  layout->addWidget(name, 0, Qt::AlignTop);
  layout->addWidget(field, 1);
  rows_->addWidget(row);
  return row;
}

void FormSection::setFooter(const QString& text) {
  footer_->setText(text);
  // A hidden footer takes up no room in the layout, so a section without one ends at its box.
  footer_->setVisible(!text.isEmpty());
}

// Rows may be widgets or layouts. For a layout row the widgets directly inside it are removed too,
// since deleting a layout does not delete them; layouts nested deeper are not searched, so a
// layout row should hold its widgets directly.
void FormSection::clearRows() {
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // New rows are often added right after this, before the deferred deletion runs; hiding keeps
      // the old ones from showing among them.
      w->hide();
      w->deleteLater();
    } else if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (QWidget* w = inner->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete inner;
      }
    }
    // For a layout row the item is the layout itself, so this deletes it. For a widget row it
    // deletes only the layout's wrapper.
    delete item;
  }
}

// ---- GroupedForm ----

GroupedForm::GroupedForm(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll"));
  auto* content = new QWidget(this);
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(20, 16, 20, 16);
  column_->setSpacing(16);
  // This stretch must stay last, as it pushes the sections to the top. Insertions therefore go to
  // count() - 1: the first section lands at 0 and the second at 1, each just before the stretch.
  column_->addStretch();
  setWidget(content);
}

FormSection* GroupedForm::addSection(const QString& header) {
  auto* section = new FormSection(header, widget());
  column_->insertWidget(column_->count() - 1, section);
  return section;
}

void GroupedForm::addWidget(QWidget* widget) {
  column_->insertWidget(column_->count() - 1, widget);
}

// ---- WholeStepper ----

WholeStepper::WholeStepper(Text text, int64_t min, int64_t max, int64_t step, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), min_(min), max_(max), step_(step) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  label_ = plainLabel({}, this);
  label_->setWordWrap(false);
  down_ = new QToolButton(this);
  down_->setText(QStringLiteral("\u2212"));
  up_ = new QToolButton(this);
  up_->setText(QStringLiteral("+"));
  layout->addWidget(label_);
  layout->addStretch();
  layout->addWidget(down_);
  layout->addWidget(up_);
  auto move = [this](int delta) {
    // The last step before a limit may be shorter. With a range of 0 to 10, a step of 4 and a
    // value of 8, pressing + gives 12, held to 10, and pressing − then gives 6, so values need not
    // be multiples of the step.
    const int64_t next = std::clamp(value_ + delta * step_, min_, max_);
    if (next == value_) return;
    value_ = next;
    refresh();
    // Runs after the value and the buttons are up to date, so the callback may read value(). It
    // may also be left unset.
    if (changed) changed(value_);
  };
  connect(down_, &QToolButton::clicked, this, [move] { move(-1); });
  connect(up_, &QToolButton::clicked, this, [move] { move(1); });
  // Calls text_ straight away with the starting value 0, so the text function must be usable at
  // construction.
  refresh();
}

// Neither calls changed nor limits the value, so showing a stored value is not reported as an
// edit. A stored 15 with a maximum of 10 is shown as 15 with + disabled, and pressing − with a
// step of 1 brings it to 10.
void WholeStepper::setValue(int64_t value) {
  value_ = value;
  refresh();
}

void WholeStepper::refresh() {
  const QString text = text_(value_);
  label_->setText(text);
  // The buttons show only a sign, so their spoken names carry the current text and have to change
  // with it.
  down_->setAccessibleName(QStringLiteral("Decrement ") + text);
  up_->setAccessibleName(QStringLiteral("Increment ") + text);
  down_->setEnabled(value_ > min_);
  up_->setEnabled(value_ < max_);
}

// ---- CodeBox ----

CodeBox::CodeBox(const QString& text, Clipboard& clipboard, std::function<void()> copied,
                 QWidget* parent)
    : QFrame(parent) {
  // Must come before styleWell, which builds its style rule from this name.
  setObjectName(QStringLiteral("codeBox"));
  styleWell(this, 6);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  text_ = plainLabel(text, this);
  QFont mono = dsCaption();
  mono.setFamily(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  text_->setFont(mono);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setAccessibleName(text);
  layout->addWidget(text_, 1, Qt::AlignTop);
  auto* copy = new QToolButton(this);
  copy->setObjectName(QStringLiteral("button.copy"));
  copy->setText(QStringLiteral("Copy"));
  copy->setAccessibleName(QStringLiteral("Copy"));
  copy->setAutoRaise(true);
  layout->addWidget(copy, 0, Qt::AlignTop);
  // The clipboard is held by reference and must outlive the box. The callback is moved into the
  // connection and may be empty, in which case the text is copied without notice.
  connect(copy, &QToolButton::clicked, this, [this, &clipboard, copied = std::move(copied)] {
    clipboard.setText(text_->text());
    if (copied) copied();
  });
}

QString CodeBox::text() const {
  return text_->text();
}

}  // namespace larkwell
