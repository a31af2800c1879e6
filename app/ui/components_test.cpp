/*
 * Checks the design tokens (colours, contrast, fonts) and the small shared widgets built on them.
 * Token tests call the functions directly with a palette or font. Widget tests build a widget, fix
 * its palette where colours matter, then read its pixels through render() or ask its accessibility
 * interface what a screen reader gets. Widgets that must be laid out are shown first. Fixed
 * palettes, and fixed locales where text is formatted, keep the expected values independent of the
 * machine.
 */
#include "app/ui/components.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/ui/painting.h"
#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

using testing::darkPalette;
using testing::lightPalette;

QAccessibleInterface* accessible(QWidget& widget) {
  // Qt caches and owns the interface, so callers must not delete it. The result can be null, which
  // is why the table of names asserts on it before use.
  return QAccessible::queryAccessibleInterface(&widget);
}

// The widget painted on its palette's window colour.
QImage render(QWidget& widget) {
  // A widget with no parent layout has no useful size yet, so it takes its own hint; the pixel
  // positions read by the tests count from that size.
  widget.resize(widget.sizeHint());
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(widget.palette().color(QPalette::Window));
  // DrawChildren alone leaves out the window background, so the fill above stays as the paper
  // wherever the widget paints nothing.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Eight steps of 255 per channel absorb rounding and smoothing: a red of 134 passes for 126, 135
// does not. Alpha is not compared.
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
         std::abs(a.blue() - b.blue()) <= 8;
}

// One matching pixel is enough, so a caller that means a certain part of the widget must crop the
// image first.
bool contains(const QImage& image, QColor color) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (near(image.pixelColor(x, y), color)) return true;
    }
  }
  return false;
}

TEST(Tokens, EachTextStyleIsFainterThanTheOneBeforeInBothAppearances) {
  for (const QPalette& palette : {lightPalette(), darkPalette()}) {
    SCOPED_TRACE(appearanceOf(palette) == Appearance::dark ? "dark" : "light");
    const QColor paper = palette.color(QPalette::Window);
    // How far the level's ink lies from the surface it is drawn on.
    const auto contrast = [&paper](const QColor& ink) {
      // Ink may be translucent, so its lightness is blended with the paper's before the two are
      // compared. Black at alpha 0.5 on white shows as 0 * 0.5 + 1 * 0.5 = 0.5, a contrast of 0.5.
      // The absolute value lets the same measure serve light ink on dark paper.
      const double a = ink.alphaF();
      const double shown = ink.lightnessF() * a + paper.lightnessF() * (1 - a);
      return std::abs(shown - paper.lightnessF());
    };
    const double primary = contrast(DS::Text::color(TextLevel::primary, palette));
    const double secondary = contrast(DS::Text::color(TextLevel::secondary, palette));
    const double tertiary = contrast(DS::Text::color(TextLevel::tertiary, palette));
    EXPECT_GT(primary, secondary);
    EXPECT_GT(secondary, tertiary);
    // This floor is a difference in lightness between 0 and 1, not a WCAG ratio.
    EXPECT_GT(tertiary, 0.15) << "still readable";
    // The neutral status colour is the secondary style.
    EXPECT_EQ(DS::Palette::neutral(palette), DS::Text::secondary(palette));
  }
}

TEST(Tokens, ColourPairsFollowThePaletteTheyAreDrawnWith) {
  EXPECT_EQ(appearanceOf(lightPalette()), Appearance::light);
  EXPECT_EQ(appearanceOf(darkPalette()), Appearance::dark);
  // Window and text of equal colour give no hint of the appearance; the tie must come out as
  // light.
  QPalette flat;
  flat.setColor(QPalette::Window, Qt::gray);
  flat.setColor(QPalette::WindowText, Qt::gray);
  EXPECT_EQ(appearanceOf(flat), Appearance::light);

  // One label, not rebuilt, takes the member of its pair for each palette.
  StatusLabel label(PostStatus::failed);
  // The palette changes after construction, so a colour worked out once in the constructor would
  // fail one of these two checks.
  label.setPalette(darkPalette());
  EXPECT_EQ(label.color(), QColor(255, 138, 138));
  label.setPalette(lightPalette());
  EXPECT_EQ(label.color(), QColor(185, 28, 28));
}

TEST(Tokens, ContrastRatiosAreWcags) {
  using DS::Contrast::ratio;
  // WCAG divides the lighter luminance plus 0.05 by the darker plus 0.05, so white and black give
  // 1.05 / 0.05 = 21 in either order, and equal colours give 1.
  EXPECT_DOUBLE_EQ(ratio(Qt::white, Qt::black), 21);
  EXPECT_DOUBLE_EQ(ratio(Qt::black, Qt::white), 21);
  EXPECT_DOUBLE_EQ(ratio(QColor(48, 140, 198), QColor(48, 140, 198)), 1);
  EXPECT_NEAR(ratio(Qt::white, QColor(48, 140, 198)), 3.69, 0.01);
  EXPECT_NEAR(ratio(Qt::white, QColor(105, 192, 247)), 2.0, 0.01);
  // This grey lies just above 4.5, the ratio WCAG AA asks of normal text, so a small error in the
  // luminance formula would show here.
  EXPECT_NEAR(ratio(Qt::white, QColor(118, 118, 118)), 4.54, 0.01);
}

// The fill of a prominent control is the accent wherever its text reads on
// it, and otherwise the accent moved, hue kept, only as far as the text needs.
TEST(Tokens, TheAccentFillCarriesItsTextAtTheContrastTextNeeds) {
  // kept says which branch the case takes: the fill must equal the accent, or it must have moved
  // just far enough.
  struct Case {
    const char* name;
    QPalette palette;
    QColor accent;
    QColor text;
    bool kept;
  };
  // The palette comes in by value, so each case changes a copy of its own.
  const auto with = [](QPalette palette, QColor accent, QColor text) {
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, text);
    return palette;
  };
  const QColor fusion(48, 140, 198);
  const QColor pale(122, 180, 255);
  const QColor deep(20, 40, 90);
  const Case cases[] = {
      {"light", lightPalette(), fusion, Qt::white, false},
      {"dark", darkPalette(), QColor(47, 111, 219), Qt::white, true},
      {"pale accent, light text", with(darkPalette(), pale, Qt::white), pale, Qt::white, false},
      {"pale accent, dark text", with(lightPalette(), pale, Qt::black), pale, Qt::black, true},
      {"deep accent, dark text", with(darkPalette(), deep, Qt::black), deep, Qt::black, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These two pin the inputs: if the palette did not hand back the expected accent and text
    // colour, the checks on the fill below would be testing another case.
    ASSERT_EQ(DS::Palette::accent(c.palette), c.accent);
    ASSERT_EQ(DS::Palette::onAccent(c.palette), c.text);
    const QColor fill = DS::Palette::accentFill(c.palette);
    const double contrast = DS::Contrast::ratio(fill, c.text);
    EXPECT_GE(contrast, DS::Contrast::kText) << fill.name().toStdString();
    if (c.kept) {
      EXPECT_EQ(fill, c.accent);
    } else {
      // The lower bound alone would accept a fill of plain black or white. The narrow band above
      // kText rules that out.
      EXPECT_LT(contrast, DS::Contrast::kText + 0.15) << "no further than needed";
      // Rounding to 8-bit channels can turn the hue by a degree or so. The plain difference does
      // not wrap at 360, which is fine for these accents because they are all blue, with hues
      // between about 200 and 225.
      EXPECT_LE(std::abs(fill.hslHue() - c.accent.hslHue()), 2) << fill.name().toStdString();
    }
  }
}

TEST(Components, AProminentButtonDrawsItsTitleOnTheAccentAtTextContrast) {
  for (const QPalette& palette : {lightPalette(), darkPalette()}) {
    SCOPED_TRACE(appearanceOf(palette) == Appearance::dark ? "dark" : "light");
    ProminentButton button(QStringLiteral("Draft from This"), "square.and.pencil");
    button.setPalette(palette);
    const QImage image = render(button);
    // Six pixels in at mid-height is on the button's face, left of the title, so this reads the
    // fill and not the ink.
    const QColor face = image.pixelColor(6, image.height() / 2);
    EXPECT_TRUE(near(face, DS::Palette::accentFill(palette))) << face.name().toStdString();
    // The inset of 4 keeps the button's outer edge out of the measured area; the ink is compared
    // with the face as painted, not with the token.
    EXPECT_GE(testing::inkContrast(image, image.rect().adjusted(4, 4, -4, -4), face),
              DS::Contrast::kText);
    EXPECT_EQ(accessible(button)->text(QAccessible::Name), QStringLiteral("Draft from This"));
  }
}

TEST(Tokens, EveryFontTokenGrowsWithTheApplicationFont) {
  QFont small = QGuiApplication::font();
  small.setPointSizeF(10);
  QFont large = small;
  large.setPointSizeF(14);
  // The tokens are functions of a base font, so one loop can run each at 10 and at 14 points. A
  // token with a fixed size would give equal values and fail.
  for (auto token : {dsTitle, dsLead, dsSection, dsMeta, dsCaption, dsCaptionStrong, dsNumeric}) {
    EXPECT_GT(token(large).pointSizeF(), token(small).pointSizeF());
  }
  EXPECT_GT(dsTitle(small).pointSizeF(), dsCaption(small).pointSizeF());
  EXPECT_EQ(dsCaptionStrong(small).weight(), QFont::DemiBold);
}

TEST(Tokens, TabularDigitsLineUp) {
  const QFont font = dsNumeric();
  // A narrow and a wide digit in the same pattern: in a font with proportional digits the two
  // widths would normally differ.
  EXPECT_DOUBLE_EQ(tabularWidth(font, QStringLiteral("1.1\u00D7")),
                   tabularWidth(font, QStringLiteral("8.8\u00D7")));
}

TEST(Components, ATabularLabelGivesEveryDigitOneWidthAndDrawsThem) {
  // Both texts have the same length and the same characters apart from the digits, so only digit
  // widths could make their hints differ.
  TabularLabel ones(QStringLiteral("11:11 AM 11/11"));
  TabularLabel others(QStringLiteral("10:08 AM 10/48"));
  for (TabularLabel* label : {&ones, &others}) label->setFont(dsCaption());
  EXPECT_EQ(ones.sizeHint().width(), others.sizeHint().width());
  // The hint is in whole pixels and must round up, or the last character could lose part of its
  // edge.
  EXPECT_EQ(ones.sizeHint().width(),
            int(std::ceil(tabularWidth(dsCaption(), QStringLiteral("11:11 AM 11/11")))));
  // Its text, drawn in its colour, and read as written.
  const QImage image = render(ones);
  bool inked = false;
  const QColor paper = ones.palette().color(QPalette::Window);
  // The paper is a flat fill, so a single pixel that differs from it proves something was drawn;
  // the loops stop there.
  for (int y = 0; y < image.height() && !inked; ++y)
    for (int x = 0; x < image.width() && !inked; ++x) inked = image.pixelColor(x, y) != paper;
  EXPECT_TRUE(inked);
  EXPECT_EQ(accessible(ones)->text(QAccessible::Name), QStringLiteral("11:11 AM 11/11"));
}

TEST(Components, AWrappedTextNarrowerThanItsColumnGetsEveryLine) {
  // A column wider than the text may be, as an empty state's.
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  const QString text = QStringLiteral(
      "Your agent reads the accounts you pick, saves their best posts here and turns them into "
      "ideas you approve.");
  auto* wrapped = new WrappedText(text, 200);
  layout->addWidget(wrapped, 0, Qt::AlignHCenter);
  // The stretch takes the column's spare height. Without it the text could be given more than it
  // needs, and the height check would pass for the wrong reason.
  layout->addStretch(1);
  column.resize(800, 400);
  column.show();
  // Showing the column can leave layout events in the queue; they have to run before the geometry
  // is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(wrapped->width(), 200);
  EXPECT_GE(wrapped->height(), wrapped->heightForWidth(wrapped->width()));
  // Guards the check above: it proves the text really wraps past two lines at 200 pixels, so a
  // height of one line cannot pass.
  EXPECT_GT(wrapped->height(), 2 * wrapped->fontMetrics().lineSpacing());
  // Centred in the column.
  EXPECT_NEAR(wrapped->geometry().center().x(), column.rect().center().x(), 2);
  EXPECT_EQ(wrapped->textFormat(), Qt::PlainText);
}

TEST(Components, NameThemselvesForAssistiveTechnology) {
  // The expected names hold a decimal point and an English list with "and", so the locale is fixed
  // before the widgets are built.
  const testing::ScopedFormatLocale pinned("en_US", "America/New_York");
  StatusLabel status(PostStatus::needsApproval);
  NetworkMark mark(Network::tiktok, 24);
  NetworkBadge badge(Network::devto, 24);
  Tag tag(QStringLiteral("Hook"), Tone::research, "tag");
  // A score of 2.43 is read with one decimal, as 2.4.
  OutlierBadge outlier(2.43);
  // Five networks with room for three: drawnCount() must be 3 while the accessible name still
  // lists all five.
  NetworkMarkStack stack(
      {Network::x, Network::instagram, Network::threads, Network::tiktok, Network::facebook}, 24,
      3);
  struct Row {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
  };
  const Row rows[] = {
      {&status, QAccessible::StaticText, QStringLiteral("Needs approval")},
      {&mark, QAccessible::Graphic, QStringLiteral("TikTok")},
      {&badge, QAccessible::Graphic, QStringLiteral("dev.to")},
      {&tag, QAccessible::StaticText, QStringLiteral("Hook")},
      {&outlier, QAccessible::StaticText, QStringLiteral("2.4\u00D7")},
      // Names every network, drawn or not.
      {&stack, QAccessible::Graphic, QStringLiteral("X, Instagram, Threads, TikTok, and Facebook")},
  };
  for (const auto& row : rows) {
    QAccessibleInterface* item = accessible(*row.widget);
    // An assertion, not an expectation, because the next lines dereference the pointer.
    ASSERT_NE(item, nullptr) << row.name.toStdString();
    EXPECT_EQ(item->role(), row.role) << row.name.toStdString();
    EXPECT_EQ(item->text(QAccessible::Name), row.name);
  }
  EXPECT_EQ(stack.drawnCount(), 3);
  EXPECT_EQ(accessible(outlier)->text(QAccessible::Description), OutlierBadge::kHelp);

  BrandMark brand(20);
  // The brand mark is decoration, so it reports itself invisible and a screen reader can pass over
  // it.
  EXPECT_TRUE(accessible(brand)->state().invisible);
  EXPECT_EQ(brand.sizeHint(), QSize(20, 20));

  PanelSection section(QStringLiteral("Accounts"), nullptr, nullptr);
  EXPECT_EQ(accessible(*section.titleLabel())->role(), QAccessible::Heading);
  EXPECT_EQ(accessible(*section.titleLabel())->text(QAccessible::Name), QStringLiteral("Accounts"));

  // The callback captures this by reference, so it is declared before the widget that holds the
  // callback and outlives it.
  int clicks = 0;
  EmptyState empty(QStringLiteral("No posts"), "tray", QStringLiteral("Nothing yet."),
                   QStringLiteral("New Post"), [&] { ++clicks; });
  EXPECT_EQ(accessible(*empty.button())->text(QAccessible::Name), QStringLiteral("New Post"));
  empty.button()->click();
  EXPECT_EQ(clicks, 1);
}

TEST(Components, NetworkMarkTilesAndGlyphsPerAppearance) {
  struct Row {
    Network network;
    QPalette palette;
    QColor fill;
    QColor glyph;
  };
  // The dev.to rows swap black and white between appearances, so a tile drawn in one fixed colour
  // would fail one of them.
  const Row rows[] = {
      {Network::devto, lightPalette(), Qt::black, Qt::white},
      {Network::devto, darkPalette(), Qt::white, Qt::black},
      {Network::youtube, lightPalette(), NetworkStyle::tint(Network::youtube).color(), Qt::white},
      {Network::instagram, darkPalette(), QColor(225, 48, 108), Qt::white},
  };
  for (const auto& row : rows) {
    NetworkMark mark(row.network, 40);
    mark.setPalette(row.palette);
    const QImage image = render(mark);
    const std::string name = wireString(row.network);
    // The tile near its top edge, clear of the glyph; the glyph inside.
    EXPECT_TRUE(near(image.pixelColor(20, 4), row.fill)) << name;
    // The crop is the middle 24 by 24 of a 40-pixel tile. It keeps the paper around the tile out
    // of the search, since paper close to the glyph's colour would match without any glyph.
    EXPECT_TRUE(contains(image.copy(8, 8, 24, 24), row.glyph)) << name;
  }

  // Bare: no tile, the glyph in the secondary colour.
  NetworkMark bare(Network::instagram, 40, true);
  bare.setPalette(lightPalette());
  const QImage image = render(bare);
  // The corner must be exactly the paper, and the next check finds the tile's colour nowhere in
  // the image.
  EXPECT_EQ(image.pixelColor(1, 1), lightPalette().color(QPalette::Window));
  EXPECT_FALSE(contains(image, QColor(225, 48, 108)));
}

// The list draws its marks from images kept per size, screen ratio, colour
// and position within a pixel: each lands on the pixels that drawing it
// stroke by stroke covers.
TEST(Components, AKeptNetworkMarkMatchesOneDrawnStrokeByStroke) {
  struct Row {
    Network network;
    double size;
    QPointF origin;
    bool bare;
  };
  // Most origins lie between pixels, where smoothing makes the result depend on the fraction;
  // sizes, networks and the bare form vary as well.
  const Row rows[] = {
      {Network::x, 18, {6, 3}, false},
      {Network::threads, 18, {20.04, 5.5}, false},
      {Network::instagram, 13.5, {9.16, 2.25}, false},
      {Network::tiktok, 18, {3.62, 7.87}, true},
      {Network::facebook, 24, {1.5, 0.5}, false},
  };
  const auto paint = [](const Row& row, const QPalette& palette, double ratio, bool direct) {
    // The canvas is 48 by 40 logical units, so 96 by 80 pixels at ratio 2, and each row's mark
    // fits inside it. With the ratio set on the image before painting starts, origins and sizes
    // stay in logical units.
    QImage image(int(48 * ratio), int(40 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(palette.color(QPalette::Window));
    QPainter painter(&image);
    // The direct path is the reference; paintMark() is the path under test.
    if (direct) {
      NetworkMark::TEST_paintDrawn(painter, row.network, row.origin, row.size, row.bare, palette);
    } else {
      NetworkMark::paintMark(painter, row.network, row.origin, row.size, row.bare, palette);
    }
    return image;
  };
  for (const QPalette& palette : {lightPalette(), darkPalette()}) {
    for (const double ratio : {1.0, 2.0}) {
      for (const Row& row : rows) {
        SCOPED_TRACE(wireString(row.network) + " at " + std::to_string(row.origin.x()) + "," +
                     std::to_string(row.origin.y()) + " ratio " + std::to_string(ratio));
        const QImage drawn = paint(row, palette, ratio, true);
        // The first paint fills the kept image, the second reads it.
        for (int pass = 0; pass < 2; ++pass) {
          const QImage kept = paint(row, palette, ratio, false);
          // The largest difference in a single channel over the whole image. An average would hide
          // a few badly wrong pixels among the many that are plain paper.
          int worst = 0;
          for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
              const QColor a = drawn.pixelColor(x, y), b = kept.pixelColor(x, y);
              worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                std::abs(a.blue() - b.blue())});
            }
          }
          // Twelve of 255 leaves room for slight differences in smoothing. An edge half a pixel
          // out would change by about half the ink's contrast with the paper, which is far more
          // for strong colours.
          EXPECT_LE(worst, 12) << "pass " << pass;
        }
      }
    }
  }
}

TEST(Components, StatusLabelDrawsADotOnlyWithoutAGlyph) {
  StatusLabel dotted(QStringLiteral("Research"), Tone::research);
  StatusLabel glyphed(PostStatus::published);
  // The colours expected below are those for light appearance, so the palette cannot be left to
  // the system.
  for (StatusLabel* label : {&dotted, &glyphed}) label->setPalette(lightPalette());
  const QImage withDot = render(dotted);
  const QImage withGlyph = render(glyphed);
  EXPECT_FALSE(dotted.hasGlyph());
  // Three pixels in at mid-height falls inside the dot, and inside the ring of the glyph in the
  // other label.
  EXPECT_TRUE(near(withDot.pixelColor(3, withDot.height() / 2), QColor(126, 34, 206)));
  // The glyph's circle is hollow where the dot would be solid.
  EXPECT_FALSE(near(withGlyph.pixelColor(3, withGlyph.height() / 2), QColor(21, 128, 61)));
}

TEST(Components, OutlierBadgeStrengthByScore) {
  struct Row {
    std::optional<double> score;
    QColor color;
    QFont::Weight weight;
    double fill;
  };
  const QPalette light = lightPalette();
  // Scores of 1.0 and 3.0 sit exactly on the steps, so both limits are inclusive: 1.0 changes only
  // the colour, 3.0 the weight and the fill.
  const Row rows[] = {
      {0.8, DS::Palette::neutral(light), QFont::DemiBold, 0.1},
      {1.0, QColor(21, 128, 61), QFont::DemiBold, 0.1},
      {3.0, QColor(21, 128, 61), QFont::Bold, 0.18},
  };
  // The badges need a parent. A widget without one counts as hidden until it is shown, while a
  // child of an unshown parent does not, so isHidden() here tells what the badge itself decided.
  QWidget host;
  for (const auto& row : rows) {
    OutlierBadge badge(row.score, &host);
    badge.setPalette(light);
    EXPECT_EQ(badge.textColor(), row.color) << *row.score;
    EXPECT_EQ(badge.weight(), row.weight) << *row.score;
    EXPECT_DOUBLE_EQ(badge.fillOpacity(), row.fill) << *row.score;
    EXPECT_FALSE(badge.isHidden());
  }
  OutlierBadge none(std::nullopt, &host);
  EXPECT_TRUE(none.isHidden());
  // With no score the badge also asks for no room, and setting a score later must bring it back.
  EXPECT_EQ(none.sizeHint(), QSize(0, 0));
  none.setScore(2.0);
  EXPECT_FALSE(none.isHidden());
}

TEST(Components, GalleryHasNoUnnamedItems) {
  const testing::ScopedFormatLocale pinned("en_US", "America/New_York");
  const auto gallery = testing::componentGallery();
  gallery->resize(860, 640);
  // Shown so that its children count as visible when the accessibility tree is walked.
  gallery->show();
  // Comparing with an empty list, rather than checking a count, makes a failure print the
  // offending items.
  EXPECT_EQ(testing::unnamedAccessibleItems(*gallery), QStringList());
}

}  // namespace
}  // namespace larkwell
