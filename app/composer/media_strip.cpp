/*
 * Draws the composer's row of attached media and the popup grid for picking from the library.
 * MediaStrip::setMedia turns media ids into thumbnails placed ahead of two add tiles, and clicks
 * go out as signals, so the row changes when setMedia is called again with new ids. The picker
 * works the same way: a click on a cell goes to the toggle callback, and the outlines follow when
 * setSelection is called. Its grid reads names, selection and lazily decoded pictures from
 * MediaLibraryModel, and MediaCellDelegate paints them.
 */
#include "app/composer/media_strip.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/inspector/media_thumb.h"
#include "app/model/app_model.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

constexpr double kThumb = 64;
constexpr double kTileRadius = 8;
constexpr double kCellRadius = 6;

// The length goes along because a string_view need not end in a zero byte.
QString stripText(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Replaces the colour's alpha rather than multiplying it. The colour is a copy, so the caller's
// palette entry keeps its own value.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

// The position number on a capsule at the thumbnail's bottom-leading corner.
class PositionBadge final : public QWidget {
 public:
  // The number is fixed here and the widget sizes itself to it, so StripThumb can place the badge
  // by its height straight after building it.
  PositionBadge(int number, QWidget* parent) : QWidget(parent), text_(QString::number(number)) {
    hideFromAccessibility(this);
    telvar::replayDraws(*this, true, false);
    // The badge lies over the picture, so clicks on it have to fall through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetricsF metrics(font());
    // The 8 is 4 of padding on either side of the text and the 6 is the 3 that paintEvent trims
    // from each edge. Text 7.2 wide rounds up to 8 and gives a widget 22 wide with a capsule of
    // 16.
    resize(int(std::ceil(tabularWidth(font(), text_))) + 8 + 6,
           int(std::ceil(metrics.height())) + 6);
  }

  // Hides QWidget::font(), so the constructor's measuring and paintEvent's drawing use the same
  // bold caption. If the two differed, the number would no longer fit its capsule.
  QFont font() const {
    QFont f = textStyle(TextStyle::caption2);
    f.setBold(true);
    return f;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(3, 3, -3, -3);
    // A thin frosted fill: the window colour, mostly opaque.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(palette().color(QPalette::Window), 0.8));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QFontMetricsF metrics(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // The point is the text's baseline, not its top. With an ascent of 10 and a descent of 2 it
    // sits 4 below the centre, so the line reaches 6 above and 6 below it.
    paintTabularText(painter,
                     QPointF(capsule.left() + 4,
                             capsule.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                     font(), text_);
  }

 private:
  QString text_;
};

// The remove button's mark: a white cross on a dark translucent disc.
QIcon removeIcon() {
  // Drawn at 36 pixels although the button shows it at 18, which leaves enough detail for a
  // display with a pixel ratio of 2.
  QPixmap pixmap(QSize(36, 36));
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 153));
  painter.drawEllipse(QRectF(1, 1, 34, 34));
  paintGlyph(painter, "xmark", QPointF(18, 18), 16, Qt::white);
  // The painter must let go of the pixmap before the icon takes it.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

// ---- AddTile ----

AddTile::AddTile(const QString& title, const char* glyph, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
  setText(title);
  // The object name follows the title: "Files" would give "composer-tile-files". Changing a title
  // therefore also changes the name that lookups and style sheets would use.
  setObjectName(QStringLiteral("composer-tile-") + title.toLower());
  setAccessibleName(title);
  const QString help = stripText(Composer::tileHelp(title.toStdString()));
  setToolTip(help);
  setAccessibleDescription(help);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFixedSize(56, 56);
}

// Sets the flag that paintEvent reads for fill and ink. The flag draws nothing by itself, hence
// the update(); leaveEvent undoes both.
void AddTile::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void AddTile::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// The button base class asks this whether a press counts. The corners outside the rounded outline
// do not: (0, 0) is about 11.3 from the corner's centre at (8, 8), beyond the radius of 8.
bool AddTile::hitButton(const QPoint& pos) const {
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
  return shape.contains(pos);
}

void AddTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1-wide outline in the middle of a pixel row, so it stays sharp
  // and is not cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor primary = palette().color(QPalette::WindowText);
  painter.setPen(Qt::NoPen);
  painter.setBrush(hovering_ ? withAlpha(palette().color(QPalette::Highlight), 0.12)
                             : withAlpha(primary, 0.03));
  painter.drawRoundedRect(box, kTileRadius, kTileRadius);
  QPen dashed(withAlpha(primary, 0.2), 1);
  // Dash lengths count in pen widths, so with a width of 1 this is 4 drawn and 3 skipped.
  dashed.setDashPattern({4, 3});
  painter.setPen(dashed);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, kTileRadius, kTileRadius);

  const QColor ink = hovering_ ? primary : DS::Palette::neutral(palette());
  const QFont caption = textStyle(TextStyle::caption2);
  const QFontMetricsF captionMetrics(caption);
  const double glyph = QFontMetricsF(textStyle(TextStyle::title3)).height();
  const double total = glyph + 4 + captionMetrics.height();
  // Centres glyph, gap and caption as one block. With a glyph slot of 20 and a caption of 12 the
  // total is 36 and top is 10, so in the 56-high tile the glyph centres at 20 and the caption runs
  // from 34 to 46.
  const double top = (height() - total) / 2;
  paintGlyph(painter, glyph_, QPointF(width() / 2.0, top + glyph / 2), glyph * 0.8, ink);
  painter.setFont(caption);
  painter.setPen(ink);
  painter.drawText(QRectF(0, top + glyph + 4, width(), captionMetrics.height()), Qt::AlignCenter,
                   text());
}

// ---- StripThumb ----

StripThumb::StripThumb(AppModel& model, const Composer::StripEntry& entry, QWidget* parent)
    : QWidget(parent), number_(entry.number), id_(entry.item.id) {
  // Number, name and picture are set once here. A thumbnail that moves to another position is
  // replaced by a new one in MediaStrip::setMedia, not updated.
  setObjectName(QStringLiteral("composer-media-thumb"));
  setAccessibleRole(this, QAccessible::Grouping);
  setAccessibleName(QString::number(number_) + QStringLiteral(". ") +
                    QString::fromStdString(entry.item.filename));
  // No layout places the children, so the size must be set before the moves below, which use
  // width() and height().
  setFixedSize(int(kThumb), int(kThumb));
  thumb_ = new MediaThumb(model, entry.item, kThumb, this);
  thumb_->move(0, 0);
  // Made after the picture because later siblings stack on top; the same holds for the remove
  // button.
  auto* badge = new PositionBadge(number_, this);
  badge->move(0, height() - badge->height());
  remove_ = new QToolButton(this);
  remove_->setObjectName(QStringLiteral("composer-media-remove"));
  remove_->setAutoRaise(true);
  remove_->setIcon(removeIcon());
  remove_->setIconSize(QSize(18, 18));
  remove_->setFixedSize(24, 24);
  remove_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  remove_->setAccessibleName(QStringLiteral("Remove ") +
                             QString::fromStdString(entry.item.filename));
  remove_->setToolTip(remove_->accessibleName());
  // Top-right corner: 64 - 24 puts the button at x = 40.
  remove_->move(width() - remove_->width(), 0);
  // The signal carries no id; MediaStrip adds it when it connects.
  connect(remove_, &QToolButton::clicked, this, &StripThumb::removeClicked);
}

// Picture, badge and button are child widgets that paint themselves, so the parent has nothing of
// its own to draw.
void StripThumb::paintEvent(QPaintEvent*) {}

// ---- MediaStrip ----

MediaStrip::MediaStrip(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("composer-media"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("composer-media-line"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the content widget fill the viewport when the row is short and grow past it when
  // thumbnails need more room. The bars are hidden, but the area can still be scrolled.
  scroll_->setWidgetResizable(true);
  scroll_->setAccessibleName(QStringLiteral("Media"));
  auto* content = new QWidget(scroll_);
  content->setAutoFillBackground(false);
  line_ = new QHBoxLayout(content);
  line_->setContentsMargins(0, 2, 0, 2);
  line_->setSpacing(8);
  library_ = new AddTile(stripText(Composer::kLibraryTitle), "photo", content);
  import_ = new AddTile(stripText(Composer::kImportTitle), "plus", content);
  line_->addWidget(library_);
  line_->addWidget(import_);
  // Takes up the spare width so that a short row stays at the leading edge.
  line_->addStretch();
  scroll_->setWidget(content);
  scroll_->viewport()->setAutoFillBackground(false);
  // 64 for a thumbnail plus the line's margins of 2 above and 2 below. A change to either must be
  // matched here, or the row gets clipped.
  scroll_->setFixedHeight(int(kThumb) + 4);
  column->addWidget(scroll_);
  connect(library_, &AddTile::clicked, this, &MediaStrip::libraryRequested);
  connect(import_, &AddTile::clicked, this, &MediaStrip::importRequested);

  warning_ = new QWidget(this);
  warning_->setObjectName(QStringLiteral("composer-media-warning"));
  auto* row = new QHBoxLayout(warning_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(new GlyphIcon("exclamationmark.triangle", QFontMetricsF(dsCaption()).height(),
                               DS::Palette::approval, warning_));
  warningLabel_ = PlainText::label(QString(), warning_);
  warningLabel_->setFont(dsCaption());
  QPalette amber = warningLabel_->palette();
  amber.setColor(QPalette::WindowText, DS::Palette::approval.resolve(amber));
  warningLabel_->setPalette(amber);
  row->addWidget(warningLabel_, 1);
  // Hidden until setMedia finds something to warn about.
  warning_->setVisible(false);
  column->addWidget(warning_);
}

// A hidden warning keeps its old text in the label, so visibility decides. isVisibleTo(this)
// ignores whether the strip itself is on screen, which lets this answer before the composer is
// shown.
QString MediaStrip::warningText() const {
  return warning_->isVisibleTo(this) ? warningLabel_->text() : QString();
}

void MediaStrip::setMedia(const std::vector<std::string>& mediaIds,
                          const std::vector<Network>& networks) {
  // Worked out before the early return below, because the networks can change the warning while
  // the media stay the same.
  const auto warning = Composer::mediaWarning(mediaIds, networks);
  if (warning) {
    // Only a new text is announced again.
    const QString text = QString::fromStdString(*warning);
    if (warningLabel_->text() != text) {
      PlainText::setText(*warningLabel_, text);
      warning_->setAccessibleName(warningLabel_->text());
    }
  }
  warning_->setVisible(warning.has_value());

  // The order of ids counts, since it sets the position numbers: a, b to b, a rebuilds the row.
  // The library is compared too because the entries are built from it. built_ lets the first call
  // through whatever the initial values are.
  if (built_ && mediaIds == shownIds_ && model_.media() == shownLibrary_) return;
  built_ = true;
  shownIds_ = mediaIds;
  shownLibrary_ = model_.media();
  for (StripThumb* thumb : thumbs_) {
    line_->removeWidget(thumb);
    // Later: this may run inside the thumbnail's own remove click.
    thumb->hide();
    // Until the event loop deletes it, the old thumbnail is still a child of the row's widget, so
    // it has to be hidden as well as taken out of the layout.
    thumb->deleteLater();
  }
  thumbs_.clear();
  // Counts up from the front, so the thumbnails stay in entry order and push the tiles along: two
  // entries take places 0 and 1, the tiles 2 and 3, the stretch 4.
  int at = 0;
  for (const Composer::StripEntry& entry : Composer::stripEntries(mediaIds, shownLibrary_)) {
    auto* thumb = new StripThumb(model_, entry, line_->parentWidget());
    // The id is captured by value because entry does not outlive the loop. The connection goes
    // away with the thumbnail.
    connect(thumb, &StripThumb::removeClicked, this,
            [this, id = QString::fromStdString(entry.item.id)] { Q_EMIT removeRequested(id); });
    line_->insertWidget(at++, thumb);
    thumbs_.push_back(thumb);
  }
}

// ---- MediaLibraryModel ----

MediaLibraryModel::MediaLibraryModel(AppModel& model, double pixels, QObject* parent)
    : QAbstractListModel(parent),
      items_(model.media()),
      service_(model.runtime() ? model.runtime()->service() : nullptr),
      pixels_(pixels) {
  // One slot per item, under the same index as items_. An unset slot means the picture has not
  // been asked for yet, while a null image means there is none to show.
  pictures_.resize(items_.size());
}

// Compares as sets, so order and repeats do not matter: b, a, a equals a, b and causes no repaint.
void MediaLibraryModel::setSelection(const std::vector<std::string>& selection) {
  std::set<std::string> next(selection.begin(), selection.end());
  if (next == selection_) return;
  selection_ = std::move(next);
  // With no items the last row would be -1 and the range invalid.
  if (!items_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {kSelectedRole});
}

// A flat list: the rows belong to the invalid root index, and an item has no children.
int MediaLibraryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(items_.size());
}

QVariant MediaLibraryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const size_t row = size_t(index.row());
  const MediaItem& item = items_[row];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return QString::fromStdString(item.filename);
    case Qt::AccessibleTextRole:
      return QString::fromStdString(item.filename) +
             (selection_.contains(item.id) ? QStringLiteral(", in the post") : QString());
    case Qt::DecorationRole:
      // Decoding waits until a view asks for the picture, and the result is kept for later paints.
      if (!pictures_[row]) {
        // Filled with a null image before the attempt, so a video, an absent service or a file
        // that is not found is not tried again on each repaint.
        pictures_[row] = QImage();
        const auto file =
            service_ && item.kind == MediaKind::image ? service_->libraryFile(item) : std::nullopt;
        if (file) {
          pictures_[row] = MediaThumb::decode(*file, pixels_);
          // Counts decode calls, whether or not the image came out usable.
          ++decoded_;
        }
      }
      return *pictures_[row];
    case kSelectedRole:
      return selection_.contains(item.id);
    case kVideoRole:
      return item.kind == MediaKind::video;
    default:
      return {};
  }
}

// ---- MediaCellDelegate ----

void MediaCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  // The view uses one painter for many cells, so the clip, hints and pen set here must be undone
  // by the restore() at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF cell(option.rect.x() + (option.rect.width() - kSize) / 2.0,
                    option.rect.y() + (option.rect.height() - kSize) / 2.0, kSize, kSize);
  QPainterPath clip;
  clip.addRoundedRect(cell, kCellRadius, kCellRadius);
  painter->setClipPath(clip);
  const QImage image = index.data(Qt::DecorationRole).value<QImage>();
  const QPalette& palette = option.palette;
  // The null check also keeps the scale below from dividing by zero.
  if (!image.isNull()) {
    // The larger ratio makes the picture cover the square, and the clip cuts off the rest. In a
    // cell of 50, an image of 200 by 100 has ratios 0.25 and 0.5; 0.5 gives 100 by 50, losing 25
    // on each side.
    const double scale = std::max(cell.width() / image.width(), cell.height() / image.height());
    const QSizeF shown(image.width() * scale, image.height() * scale);
    painter->drawImage(
        QRectF(cell.center().x() - shown.width() / 2, cell.center().y() - shown.height() / 2,
               shown.width(), shown.height()),
        image);
  } else {
    painter->fillRect(cell, withAlpha(palette.color(QPalette::WindowText), 0.08));
    paintGlyph(*painter, index.data(MediaLibraryModel::kVideoRole).toBool() ? "film" : "photo",
               cell.center(), 24, DS::Palette::neutral(palette));
  }
  painter->setClipping(false);
  if (index.data(MediaLibraryModel::kSelectedRole).toBool()) {
    painter->setPen(QPen(palette.color(QPalette::Highlight), 3));
    painter->setBrush(Qt::NoBrush);
    // Half the pen's width of 3 is taken off on each side, so the outline's outer edge meets the
    // cell's edge. The radius shrinks by the same 1.5, from 6 to 4.5, to keep the outer curve in
    // line with the cell.
    painter->drawRoundedRect(cell.adjusted(1.5, 1.5, -1.5, -1.5), kCellRadius - 1.5,
                             kCellRadius - 1.5);
  }
  painter->restore();
}

// ---- MediaLibraryPicker ----

MediaLibraryPicker::MediaLibraryPicker(AppModel& model, const std::vector<std::string>& selection,
                                       Actions actions, QWidget* parent)
    : QFrame(parent, Qt::Popup), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("composer-library"));
  setWindowTitle(stripText(Composer::kPickerTitle));
  setAccessibleName(stripText(Composer::kPickerTitle));
  setFrameShape(QFrame::StyledPanel);
  // Closing the popup also deletes it, so nobody may hold on to the pointer after a close.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  auto* title = PlainText::label(stripText(Composer::kPickerTitle), this);
  title->setFont(textStyle(TextStyle::headline));
  setAccessibleRole(title, QAccessible::Heading);
  column->addWidget(title);

  // Grid or empty message is settled once, at construction; a picker opened on an empty library
  // gets no model and no grid.
  if (!model.media().empty()) {
    // The decode size is in device pixels: a ratio of 2 doubles the cell size.
    model_ = new MediaLibraryModel(model, MediaCellDelegate::kSize * devicePixelRatioF(), this);
    model_->setSelection(selection);
    grid_ = new QListView(this);
    grid_->setObjectName(QStringLiteral("composer-library-grid"));
    grid_->setAccessibleName(stripText(Composer::kPickerTitle));
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setUniformItemSizes(true);
    grid_->setSpacing(4);
    grid_->setGridSize(QSize(MediaCellDelegate::kSize + 8, MediaCellDelegate::kSize + 8));
    // The view's own selection stays off, as the outline comes from the model's kSelectedRole.
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setItemDelegate(new MediaCellDelegate(grid_));
    grid_->setModel(model_);
    grid_->setFixedSize(360, 260);
    grid_->viewport()->setAutoFillBackground(false);
    // Hands over the item's id and whether it was selected before the click. Nothing is toggled
    // here; the owner answers through setSelection.
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
      // The state the cell was drawn with decides.
      const bool selected = index.data(MediaLibraryModel::kSelectedRole).toBool();
      if (actions_.toggle) actions_.toggle(model_->item(index.row()).id, selected);
    });
    column->addWidget(grid_);
  } else {
    auto* empty = new QWidget(this);
    // The wrapped text needs a set width from which to work out its height.
    empty->setFixedWidth(300);
    auto* stack = new QVBoxLayout(empty);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto* text = PlainText::label(stripText(Composer::kPickerEmpty), empty);
    text->setWordWrap(true);
    QPalette secondary = text->palette();
    secondary.setColor(QPalette::WindowText, DS::Palette::neutral(secondary));
    text->setPalette(secondary);
    stack->addWidget(text);
    // Without an import callback the message stands alone and no button is made.
    if (actions_.importFiles) {
      importButton_ = new QPushButton(stripText(Composer::kPickerImport), empty);
      importButton_->setObjectName(QStringLiteral("composer-library-import"));
      importButton_->setDefault(true);
      connect(importButton_, &QPushButton::clicked, this, [this] {
        // Copied to a local first, because close() marks the picker for deletion and actions_ goes
        // with it. The call then stays valid even if importFiles runs an event loop of its own.
        const auto importFiles = actions_.importFiles;
        close();
        importFiles();
      });
      stack->addWidget(importButton_, 0, Qt::AlignLeft);
    }
    column->addWidget(empty);
  }
}

// Does nothing when the picker was opened on an empty library, as there is no model then.
void MediaLibraryPicker::setSelection(const std::vector<std::string>& selection) {
  if (model_) model_->setSelection(selection);
}

}  // namespace larkwell
