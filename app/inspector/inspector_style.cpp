/*
 * Makes the inspector's labels, notes and glyph icons and keeps label colours in step with the
 * appearance. color() resolves a role against a palette; label() builds a plain-text label and
 * hands it to colour(), which attaches an event filter that sets the colour again when the palette
 * changes. note() places such a label beside a glyph tinted for the same role. The widgets belong
 * to the parent passed in.
 */
#include "app/inspector/inspector_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>

#include <cmath>

#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell::InspectorStyle {

namespace {

// Re-colours its label whenever the label's palette changes (appearance).
class RoleColour final : public QObject {
 public:
  // A child of the label, so it is deleted along with it. The first apply() runs before the filter
  // is installed.
  RoleColour(QLabel* label, TextRole role) : QObject(label), label_(label), role_(role) {
    apply();
    label->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange && !applying_) apply();
    return false;
  }

 private:
  void apply() {
    // setPalette() sends the label a PaletteChange of its own. This flag keeps the filter from
    // answering it, which would otherwise call apply() again without end.
    applying_ = true;
    // From the surroundings' palette: the label's own carries the colour set here.
    const QPalette base =
        label_->parentWidget() ? label_->parentWidget()->palette() : QGuiApplication::palette();
    // One colour per colour group: a label made while its parent is
    // disabled (the action bar during an action) reads right once enabled.
    QPalette palette = label_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      QPalette from = base;
      from.setCurrentColorGroup(group);
      palette.setColor(group, QPalette::WindowText, color(role_, from));
    }
    label_->setPalette(palette);
    applying_ = false;
  }
  QLabel* label_;
  TextRole role_;
  bool applying_ = false;
};

}  // namespace

QColor color(TextRole role, const QPalette& palette) {
  switch (role) {
    case TextRole::primary:
      return palette.color(QPalette::Text);
    case TextRole::secondary:
      return DS::Text::secondary(palette);
    case TextRole::tertiary:
      return DS::Text::tertiary(palette);
    case TextRole::approval:
      return DS::Palette::approval.resolve(palette);
    case TextRole::failed:
      return DS::Palette::failed.resolve(palette);
    case TextRole::published:
      return DS::Palette::published.resolve(palette);
  }
  return palette.color(QPalette::Text);
}

void colour(QLabel* label, TextRole role) {
  // A primary label gets no filter and keeps the colours it inherits.
  if (role == TextRole::primary) return;
  new RoleColour(label, role);
}

QLabel* label(const QString& text, const QFont& font, TextRole role, QWidget* parent, bool wrap) {
  auto* out = PlainText::label(text, parent);
  out->setFont(font);
  out->setWordWrap(wrap);
  // With a vertical policy of Minimum the size hint is the least height, so a layout short of
  // space does not squeeze wrapped lines.
  if (wrap) out->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  colour(out, role);
  return out;
}

QWidget* note(const char* glyph, const QString& text, const QFont& font, TextRole role,
              QWidget* parent) {
  auto* box = new QWidget(parent);
  setAccessibleRole(box, QAccessible::StaticText);
  // The box carries the text as its name, so a screen reader meets the note as one piece of static
  // text.
  box->setAccessibleName(text);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const double size = QFontMetricsF(font).height();
  ComponentColor tint = role == TextRole::approval    ? ComponentColor(DS::Palette::approval)
                        : role == TextRole::failed    ? ComponentColor(DS::Palette::failed)
                        : role == TextRole::published ? ComponentColor(DS::Palette::published)
                                                      : ComponentColor(Tone::neutral);
  row->addWidget(new GlyphIcon(glyph, size, tint, box), 0, Qt::AlignTop);
  row->addWidget(label(text, font, role, box, true), 1);
  return box;
}

QIcon glyphIcon(const char* glyph, double size, const QColor& color) {
  QIcon icon;
  // One pixmap for normal and one for doubled screens: a size of 12.5 gives 13 and 25 pixels,
  // rounded up so the glyph is not cut.
  for (const double ratio : {1.0, 2.0}) {
    QPixmap pixmap(QSize(int(std::ceil(size * ratio)), int(std::ceil(size * ratio))));
    pixmap.fill(Qt::transparent);
    {
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      paintGlyph(painter, glyph, QPointF(size * ratio / 2, size * ratio / 2), size * ratio, color);
    }
    // Set after painting, so the drawing above works in real pixels. The painter's block has ended
    // by then.
    pixmap.setDevicePixelRatio(ratio);
    icon.addPixmap(pixmap);
  }
  return icon;
}

QFont weighted(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}

}  // namespace larkwell::InspectorStyle
