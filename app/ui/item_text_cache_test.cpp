// The cached text cells draw the same pixels as the style's own item drawing:
// wrapped, cut and aligned text, both directions, selected and disabled
// cells, light and dark palettes; from the cache, at another place, as when
// laid out; anew when the cell's size, font or alignment changes.

#include "app/ui/item_text_cache.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace larkwell {
namespace item_text_cache_test {
namespace {

// Fixed colours keep the drawn pixels independent of the desktop's theme.
QPalette lightPalette() {
  QPalette p;
  p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
  p.setColor(QPalette::AlternateBase, QColor(0xf4, 0xf4, 0xf6));
  p.setColor(QPalette::Text, QColor(0x1c, 0x1c, 0x1e));
  p.setColor(QPalette::Highlight, QColor(0x0a, 0x64, 0xd8));
  p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
  p.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
  // This has to follow the call for Text above: a call without a group sets the role in all groups
  // and would overwrite it. The "disabled" case, which is light, draws with this colour.
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9a, 0x9a, 0x9e));
  return p;
}

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2c));
  p.setColor(QPalette::Text, QColor(0xe5, 0xe5, 0xe7));
  p.setColor(QPalette::Highlight, QColor(0x1e, 0x6e, 0xe0));
  p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
  p.setColor(QPalette::Window, QColor(0x26, 0x26, 0x26));
  // Set after the Highlight for all groups, for the same reason as in the light palette. The
  // "selected_inactive" case is dark and takes its panel colour from here.
  p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x46, 0x46, 0x4a));
  return p;
}

const QString kLong = QStringLiteral(
    "Shipping build 41207 of the app today, with a changelog that runs on for "
    "longer than any cell of the list is wide, so that its second line ends cut.");
// Drawn in both directions: AlignLeft is a logical side, so in a right-to-left cell the text sits
// at the right edge.
const QString kHebrew = QStringLiteral(
    "\u05D4\u05D2\u05E8\u05E1\u05D4 \u05D4\u05D7\u05D3\u05E9\u05D4 \u05D9\u05D5\u05E6\u05D0\u05EA "
    "\u05D4\u05D9\u05D5\u05DD \u05E2\u05DD \u05E8\u05E9\u05D9\u05DE\u05EA "
    "\u05E9\u05D9\u05E0\u05D5\u05D9\u05D9\u05DD \u05D0\u05E8\u05D5\u05DB\u05D4 "
    "\u05DE\u05D0\u05D5\u05D3 \u05DE\u05D0\u05D5\u05D3");
// Left-to-right and right-to-left runs in one line, so their visual order differs from the order
// of the characters.
const QString kMixed =
    QStringLiteral("Release \u0627\u0644\u0625\u0635\u062F\u0627\u0631 3.2 today");

// An aggregate filled by position: a row that changes a late field spells out the ones before it,
// so a new field belongs at the end, with a default, or the existing rows shift.
struct Case {
  const char* name;
  QString text;
  QSize size;
  bool wrap = true;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  Qt::TextElideMode elide = Qt::ElideRight;
  // Enabled and active together select the palette's normal colour group. Without State_Active the
  // cell draws with the inactive group, and without State_Enabled with the disabled one.
  QStyle::State state = QStyle::State_Enabled | QStyle::State_Active;
  bool dark = false;
  int fontPixels = 13;
  // The cell's own background, where it has one.
  std::optional<QColor> background = std::nullopt;
};

// Cases in turn share texts at other sizes, fonts and alignments: a cache
// that found a text by less than all of them would draw an earlier case's
// lines.
const Case kCases[] = {
    {"short", QStringLiteral("Agent post 12"), {300, 44}},
    {"short_narrower", QStringLiteral("Agent post 12"), {60, 44}},
    {"long_two_lines_cut", kLong, {300, 44}},
    {"long_wider", kLong, {520, 44}},
    {"long_one_line", kLong, {300, 20}},
    {"long_unwrapped", kLong, {300, 44}, false},
    {"long_middle_cut",
     kLong,
     {300, 44},
     false,
     Qt::AlignLeft | Qt::AlignVCenter,
     Qt::LeftToRight,
     Qt::ElideMiddle},
    {"long_top", kLong, {300, 80}, true, Qt::AlignLeft | Qt::AlignTop},
    {"long_larger_font",
     kLong,
     {300, 44},
     true,
     Qt::AlignLeft | Qt::AlignVCenter,
     Qt::LeftToRight,
     Qt::ElideRight,
     QStyle::State_Enabled | QStyle::State_Active,
     false,
     17},
    {"one_long_word",
     QStringLiteral("Supercalifragilisticexpialidocious-release-notes"),
     {140, 44}},
    {"lines",
     QStringLiteral("First line") + QChar::LineSeparator + QStringLiteral("second") +
         QChar::LineSeparator + QStringLiteral("third"),
     {200, 44}},
    {"right_aligned",
     QStringLiteral("Unscheduled"),
     {200, 44},
     true,
     Qt::AlignRight | Qt::AlignVCenter},
    {"hebrew_rtl", kHebrew, {220, 44}, true, Qt::AlignLeft | Qt::AlignVCenter, Qt::RightToLeft},
    {"hebrew_ltr", kHebrew, {220, 44}},
    {"mixed_rtl", kMixed, {110, 44}, true, Qt::AlignLeft | Qt::AlignVCenter, Qt::RightToLeft},
    {"selected",
     kLong,
     {300, 44},
     true,
     Qt::AlignLeft | Qt::AlignVCenter,
     Qt::LeftToRight,
     Qt::ElideRight,
     QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected},
    {"selected_inactive",
     kLong,
     {300, 44},
     true,
     Qt::AlignLeft | Qt::AlignVCenter,
     Qt::LeftToRight,
     Qt::ElideRight,
     QStyle::State_Enabled | QStyle::State_Selected,
     true},
    {"disabled",
     kLong,
     {300, 44},
     true,
     Qt::AlignLeft | Qt::AlignVCenter,
     Qt::LeftToRight,
     Qt::ElideRight,
     QStyle::State_None},
    {"dark",
     kLong,
     {300, 44},
     true,
     Qt::AlignLeft | Qt::AlignVCenter,
     Qt::LeftToRight,
     Qt::ElideRight,
     QStyle::State_Enabled | QStyle::State_Active,
     true},
    {"dark_selected_rtl",
     kHebrew,
     {220, 44},
     true,
     Qt::AlignLeft | Qt::AlignVCenter,
     Qt::RightToLeft,
     Qt::ElideRight,
     QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected,
     true},
    {"hovered",
     kLong,
     {300, 44},
     true,
     Qt::AlignLeft | Qt::AlignVCenter,
     Qt::LeftToRight,
     Qt::ElideRight,
     QStyle::State_Enabled | QStyle::State_Active | QStyle::State_MouseOver},
    {"own_background",
     kLong,
     {300, 44},
     true,
     Qt::AlignLeft | Qt::AlignVCenter,
     Qt::LeftToRight,
     Qt::ElideRight,
     QStyle::State_Enabled | QStyle::State_Active,
     false,
     13,
     QColor(0xff, 0xe4, 0xb5)},
};

// Draws one case twice, through the Fusion style itself and through the cache, from the same
// hand-built option, and gives both back as images of the bare cell that can be compared pixel by
// pixel. The widget carries the Fusion style because paint() asks the option's widget for its
// style and refuses any other class.
class ItemTextCacheTest : public ::testing::Test {
 protected:
  ItemTextCacheTest() : style_(QStyleFactory::create(QStringLiteral("Fusion"))) {
    widget_.setStyle(style_.get());
  }

  QStyleOptionViewItem optionFor(const Case& c, QPoint at) const {
    QStyleOptionViewItem o;
    // Comes first because it fills in the rect, state, direction, palette and font metrics from
    // the widget, which the lines below replace with the case's values.
    o.initFrom(&widget_);
    o.widget = &widget_;
    o.rect = QRect(at, c.size);
    o.state = c.state;
    o.direction = c.direction;
    o.palette = c.dark ? darkPalette() : lightPalette();
    QFont font = widget_.font();
    font.setPixelSize(c.fontPixels);
    o.font = font;
    o.fontMetrics = QFontMetrics(font);
    o.text = c.text;
    // A plain assignment, so no check box or decoration flag is left that would make paint()
    // refuse the cell.
    o.features = QStyleOptionViewItem::HasDisplay;
    if (c.wrap) o.features |= QStyleOptionViewItem::WrapText;
    o.displayAlignment = c.alignment;
    o.textElideMode = c.elide;
    // paint() returns false without this flag.
    o.showDecorationSelected = true;
    // Left unset, the brush keeps its NoBrush style, and paint() then skips the panel unless the
    // cell is selected.
    if (c.background) o.backgroundBrush = *c.background;
    return o;
  }

  // A canvas of the cell's background colour, the cell at `at`.
  static QImage canvas(const Case& c, QPoint at) {
    // Room for the offset and 8 pixels beyond the cell: a 300 by 44 cell at (17, 61) gets a canvas
    // of 325 by 113.
    QImage image(c.size + QSize(at.x() + 8, at.y() + 8), QImage::Format_ARGB32_Premultiplied);
    image.fill((c.dark ? darkPalette() : lightPalette()).color(QPalette::Base));
    return image;
  }

  QImage byStyle(const Case& c, QPoint at) const {
    QImage image = canvas(c, at);
    QPainter painter(&image);
    const QStyleOptionViewItem o = optionFor(c, at);
    style_->drawControl(QStyle::CE_ItemViewItem, &o, &painter, &widget_);
    // Cropping to the cell takes its position out of the picture, so a cell drawn at one place can
    // be compared with the same cell drawn at another.
    return image.copy(QRect(at, c.size));
  }

  QImage byCache(ItemTextCache& cache, const Case& c, QPoint at) const {
    QImage image = canvas(c, at);
    QPainter painter(&image);
    // The macro has to be an EXPECT, since a fatal ASSERT cannot be used in a function that
    // returns a value. A refused cell is reported by name and its bare canvas goes on to the
    // comparison.
    EXPECT_TRUE(cache.paint(&painter, optionFor(c, at))) << c.name;
    return image.copy(QRect(at, c.size));
  }

  // setStyle() does not take ownership, so the style is held here. It is declared before the
  // widget and so destroyed after it, and the widget never points at a deleted style.
  std::unique_ptr<QStyle> style_;
  QWidget widget_;
};

// How many pixels of two images of one size differ.
int differing(const QImage& a, const QImage& b) {
  // The loops run over the size of `a`, so `b` must be at least as large. A count, unlike a plain
  // comparison, tells in the failure message how far apart the two images are.
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

TEST_F(ItemTextCacheTest, DrawsTheStylesPixelsLaidOutAndFromTheCache) {
  // Larger than the number of cases, so nothing is forgotten on the way and the sizes checked
  // below count the layouts made.
  ItemTextCache cache(256);
  const QPoint first(3, 5);
  const QPoint later(17, 61);
  for (const Case& c : kCases) {
    // The style draws the cell once, at the first place; both cache draws are held against this
    // picture.
    const QImage expected = byStyle(c, first);
    EXPECT_EQ(differing(byCache(cache, c, first), expected), 0) << c.name << " laid out";
    // The key holds the cell's size but not its position, so the draw at the later place must find
    // the entry just made. A miss would add one and raise the size.
    const size_t held = cache.size();
    EXPECT_EQ(differing(byCache(cache, c, later), expected), 0) << c.name << " from the cache";
    EXPECT_EQ(cache.size(), held) << c.name << " was laid out again";
  }
  // Cases that differ only in colours (selected, inactive, disabled, dark)
  // draw the lines laid out for another.
  std::set<std::tuple<QString, int, int, bool, int, int, int, int>> layouts;
  // Mirrors the cache's key with the fields that vary here; the margin is left out because it
  // comes from the one style and widget that the cases share. The 22 cases give 15 layouts: six
  // more draw the lines of "long_two_lines_cut", and "dark_selected_rtl" those of "hebrew_rtl".
  for (const Case& c : kCases)
    layouts.emplace(c.text, c.size.width(), c.size.height(), c.wrap, int(c.alignment),
                    int(c.direction), int(c.elide), c.fontPixels);
  EXPECT_EQ(cache.size(), layouts.size());
  // Makes sure the table still has cases that share a layout; without them the check above would
  // say nothing about sharing.
  EXPECT_LT(layouts.size(), std::size(kCases));
}

TEST_F(ItemTextCacheTest, KeepsTheMostRecentlyDrawnUpToItsCapacity) {
  ItemTextCache cache(3);
  const QPoint at(0, 0);
  const auto cell = [](int i) { return Case{"cell", QStringLiteral("Row %1").arg(i), {120, 44}}; };
  // Rows 0 and 1 drop out as rows 3 and 4 come in, which leaves 4, 3, 2 from the most recent to
  // the oldest.
  for (int i = 0; i < 5; ++i) byCache(cache, cell(i), at);
  EXPECT_EQ(cache.size(), 3u);
  // Rows 2-4 are held; drawing row 2 again keeps it over row 3.
  byCache(cache, cell(2), at);
  EXPECT_EQ(cache.size(), 3u);
  // The order was 2, 4, 3 after the redraw, so row 5 pushes out row 3 and leaves 5, 2, 4.
  byCache(cache, cell(5), at);
  const QImage expected = byStyle(cell(2), at);
  EXPECT_EQ(differing(byCache(cache, cell(2), at), expected), 0);
  EXPECT_EQ(cache.size(), 3u);
  // A smaller capacity takes effect at once, without waiting for a draw: the entries go from the
  // oldest end until one is left.
  cache.setCapacity(1);
  EXPECT_EQ(cache.size(), 1u);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(ItemTextCacheTest, LeavesToTheStyleCellsItDoesNotDrawItsWay) {
  ItemTextCache cache;
  const Case c{"cell", QStringLiteral("Agent post"), {200, 44}};
  struct Refused {
    const char* name;
    std::function<void(QStyleOptionViewItem&)> change;
  };
  // Each change is made to a fresh option that paint() would otherwise accept, so a refusal can be
  // put down to that one change.
  const Refused refused[] = {
      {"focus", [](QStyleOptionViewItem& o) { o.state |= QStyle::State_HasFocus; }},
      {"editing", [](QStyleOptionViewItem& o) { o.state |= QStyle::State_Editing; }},
      {"decoration",
       [](QStyleOptionViewItem& o) { o.features |= QStyleOptionViewItem::HasDecoration; }},
      {"check",
       [](QStyleOptionViewItem& o) { o.features |= QStyleOptionViewItem::HasCheckIndicator; }},
      {"decoration_above",
       [](QStyleOptionViewItem& o) { o.decorationPosition = QStyleOptionViewItem::Top; }},
      {"variants", [](QStyleOptionViewItem& o) { o.text += QChar(0x9c) + QStringLiteral("A"); }},
  };
  QImage image = canvas(c, {0, 0});
  // Taken before the painter opens. QImage shares its pixels until one copy is written to, so
  // anything drawn later would change `image` and leave this one as it was.
  const QImage untouched = image;
  QPainter painter(&image);
  for (const Refused& r : refused) {
    QStyleOptionViewItem o = optionFor(c, {0, 0});
    r.change(o);
    EXPECT_FALSE(cache.paint(&painter, o)) << r.name;
  }
  // Another style draws items its own way.
  std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
  // The factory returns null for a style that is not available, and this part is then skipped.
  if (windows) {
    // Declared after its style and so destroyed before it.
    QWidget other;
    other.setStyle(windows.get());
    QStyleOptionViewItem o = optionFor(c, {0, 0});
    // paint() takes the style from the option's widget, so this is what brings the other style in.
    o.widget = &other;
    EXPECT_FALSE(cache.paint(&painter, o)) << "windows style";
  }
  // Ends the painting before the image is compared.
  painter.end();
  EXPECT_EQ(image, untouched);
  // The refusals come before the lookup, so a refused cell leaves no entry behind.
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace item_text_cache_test
}  // namespace larkwell
