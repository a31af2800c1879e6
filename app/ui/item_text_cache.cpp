#include "app/ui/item_text_cache.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

#include <algorithm>

namespace larkwell {

namespace {

// The cell's text options, as the style sets them.
QTextOption textOptionOf(const ItemTextCache::Key& key) {
  QTextOption option;
  option.setWrapMode(key.wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
  const auto direction = static_cast<Qt::LayoutDirection>(key.direction);
  option.setTextDirection(direction);
  option.setAlignment(QStyle::visualAlignment(direction, Qt::Alignment::fromInt(key.alignment)));
  return option;
}

// Lays the lines out one under the other, each `width` wide. With `fits`
// above 0 the lines stop where the next one (taken as high as the last) would
// pass that height; then `cut` is the last line that shows when more follow
// (that next one stays, laid out as the layout's end lays it), or -1.
void layLines(QTextLayout& layout, int width, int fits = 0, int* cut = nullptr) {
  if (cut) *cut = -1;
  qreal top = 0;
  layout.beginLayout();
  for (int i = 0;; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, top));
    top += line.height();
    if (fits > 0 && cut && top + line.height() > fits) {
      if (layout.createLine().isValid()) *cut = i;
      break;
    }
  }
  layout.endLayout();
}

}  // namespace

ItemTextCache::ItemTextCache(size_t capacity) : capacity_(std::max<size_t>(1, capacity)) {}

ItemTextCache::~ItemTextCache() = default;

void ItemTextCache::setCapacity(size_t capacity) {
  capacity_ = std::max<size_t>(1, capacity);
  trim();
}

void ItemTextCache::clear() {
  index_.clear();
  entries_.clear();
}

void ItemTextCache::trim() {
  while (entries_.size() > capacity_) {
    index_.remove(entries_.back().key);
    entries_.pop_back();
  }
}

ItemTextCache::Entry ItemTextCache::layOut(Key key) {
  const QTextOption option = textOptionOf(key);
  const auto alignment = Qt::Alignment::fromInt(key.alignment);
  const QRect box = QRect(QPoint(0, 0), key.size).adjusted(key.margin, 0, -key.margin, 0);

  // The whole text laid out in the box's width; centred vertically, only the
  // lines that fit count (the start of a long text rather than its middle).
  QTextLayout whole(key.text, key.font);
  whole.setTextOption(option);
  int cut = -1;
  layLines(whole, box.width(), alignment.testFlag(Qt::AlignVCenter) ? box.height() : 0, &cut);
  const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, alignment,
                                           whole.boundingRect().size().toSize(), box);

  // The lines that show, each cut to the width where it is wider, and the
  // last that shows cut when less than half of the next would.
  Entry entry;
  entry.at = QPointF(box.x(), placed.top());
  QString shown;
  qreal bottom = 0;
  const int count = whole.lineCount();
  for (int i = 0; i < count; ++i) {
    const QTextLine line = whole.lineAt(i);
    bottom += line.height();
    if (bottom + placed.top() <= box.top()) {
      entry.at.ry() += line.height();
      continue;
    }
    QString part = key.text.mid(line.textStart(), line.textLength());
    const bool wide = line.naturalTextWidth() > box.width();
    bool last = cut == i;
    if (!wide && i + 1 < count) {
      const int halfNext = int(bottom + whole.lineAt(i + 1).height() / 2);
      if (halfNext + placed.top() > box.height() + box.top()) last = true;
    }
    if (wide || last) {
      if (last) {
        if (part.endsWith(QChar::LineSeparator)) part.chop(1);
        part += QChar(0x2026);
      }
      shown += QFontMetrics(key.font).elidedText(part, static_cast<Qt::TextElideMode>(key.elide),
                                                 box.width(), 0);
      if (i < count - 1 && !shown.endsWith(QChar::LineSeparator)) shown += QChar::LineSeparator;
    } else {
      shown += part;
    }
    if (bottom + placed.top() >= box.bottom() || (cut >= 0 && cut == i)) break;
  }

  entry.lines = std::make_unique<QTextLayout>(shown, key.font);
  entry.lines->setTextOption(option);
  layLines(*entry.lines, box.width());
  entry.lines->setCacheEnabled(true);
  entry.key = std::move(key);
  return entry;
}

bool ItemTextCache::paint(QPainter* painter, const QStyleOptionViewItem& option) {
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The Fusion style draws items as the common style does; another may not.
  if (!style || style->metaObject()->className() != QByteArrayLiteral("QFusionStyle")) return false;
  constexpr auto kOwnLayout =
      QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
  if (option.features & kOwnLayout) return false;
  if (option.state & (QStyle::State_HasFocus | QStyle::State_Editing)) return false;
  if (!option.showDecorationSelected) return false;
  // Such a text holds its own shorter forms, which the cut chooses among.
  if (option.text.contains(QChar(0x9c))) return false;
  if (option.decorationPosition != QStyleOptionViewItem::Left &&
      option.decorationPosition != QStyleOptionViewItem::Right)
    return false;

  painter->save();
  painter->setClipRect(option.rect);
  // The panel is filled only for a selection or a background of the cell's
  // own; for any other cell the style would only work out its colours.
  if ((option.state & QStyle::State_Selected) || option.backgroundBrush.style() != Qt::NoBrush)
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
  if (!option.text.isEmpty()) {
    QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
      group = QPalette::Inactive;
    painter->setPen(option.palette.color(
        group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    Key key{option.text,
            option.font,
            option.rect.size(),
            int(option.displayAlignment),
            int(option.direction),
            int(option.textElideMode),
            bool(option.features & QStyleOptionViewItem::WrapText),
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1};
    auto found = index_.find(key);
    if (found == index_.end()) {
      entries_.push_front(layOut(std::move(key)));
      found = index_.insert(entries_.front().key, entries_.begin());
      trim();
    } else if (*found != entries_.begin()) {
      entries_.splice(entries_.begin(), entries_, *found);
    }
    const Entry& entry = entries_.front();
    entry.lines->draw(painter, QPointF(option.rect.topLeft()) + entry.at);
  }
  painter->restore();
  return true;
}

size_t qHash(const ItemTextCache::Key& key, size_t seed) {
  return qHashMulti(seed, key.text, key.font, key.size.width(), key.size.height(), key.alignment,
                    key.direction, key.elide, key.wrap, key.margin);
}

}  // namespace larkwell
