#include "app/research/research_context.h"

#include <QLayout>
#include <QLayoutItem>
#include <QWidget>

#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "app/ui/accessibility.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

void ResearchContext::copyPrompt(const QString& prompt, const QString& toast) const {
  clipboard.setText(prompt);
  model.showToast(toast.toStdString(), false);
}

namespace ResearchUi {

namespace {

class Hairline final : public QWidget {
 public:
  Hairline(QWidget* parent, bool vertical) : QWidget(parent) {
    if (vertical) {
      setFixedWidth(1);
    } else {
      setFixedHeight(1);
    }
    hideFromAccessibility(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), DS::Palette::hairline(palette()));
  }
};

}  // namespace

QWidget* hairline(QWidget* parent, bool vertical) {
  return new Hairline(parent, vertical);
}

QLabel* label(const QString& text, const QFont& font, TextLevel level, QWidget* parent) {
  QLabel* out = PlainText::label(text, parent);
  out->setFont(font);
  setTextLevel(out, level);
  return out;
}

void setTextLevel(QWidget* widget, TextLevel level) {
  if (level == TextLevel::primary) return;
  setTextColor(widget, DS::Text::color(level, widget->palette()));
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the tree now; deleted once the event that rebuilt it is over
      // (it may be one of the widget's own buttons).
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    if (QLayout* inner = item->layout()) clear(inner);
    delete item;
  }
}

QString handle(const std::string& handle) {
  return QStringLiteral("@") + QString::fromStdString(handle);
}

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

QIcon icon(const char* glyph, const QColor& color) {
  QPixmap pixmap(32, 32);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintGlyph(painter, glyph, QPointF(8, 8), 14, color);
  return QIcon(pixmap);
}

// ---- A row with a menu ----

MenuRow::MenuRow(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Later: a screen reader's request must not wait for the menu's own loop.
  setAccessibleActions(this, QAccessible::ListItem,
                       {{QAccessibleActionInterface::showMenuAction(), [this] {
                           QTimer::singleShot(0, this,
                                              [this] { openMenu(mapToGlobal(rect().center())); });
                         }}});
}

void MenuRow::openMenu(QPoint globalPos) {
  const std::unique_ptr<QMenu> shown = menu();
  if (!shown || shown->actions().isEmpty()) return;
  // Assistive technology lists the menu by this name.
  if (shown->accessibleName().isEmpty()) shown->setAccessibleName(accessibleName());
  shown->exec(globalPos);
}

void MenuRow::contextMenuEvent(QContextMenuEvent* event) {
  menuKeys_.contextMenu(this, event, [this](QPoint at) { openMenu(at); });
}

void MenuRow::keyPressEvent(QKeyEvent* event) {
  if (!menuKeys_.keyPress(this, event, [this](QPoint at) { openMenu(at); }))
    QWidget::keyPressEvent(event);
}

void MenuRow::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen ring(palette().color(QPalette::Highlight), 1);
  ring.setDashPattern({2, 2});
  painter.setPen(ring);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
}

void MenuRow::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void MenuRow::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace ResearchUi

}  // namespace larkwell
