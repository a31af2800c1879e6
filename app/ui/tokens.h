#pragma once
// The design tokens: the status colours (each a light/dark pair resolved at
// drawing time from the palette it is drawn with), the surface colours built on
// the palette, the shadow colour, the standard short transition, the type
// scale on the application font, and the brand colours. Views use these and no
// literal colours or font sizes.

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>

#include "app/ui/presentation.h"

class QWidget;

namespace larkwell {

// Qt 6.4 on Linux offers no colour-scheme query: a palette whose window
// colour is darker than its text is the dark appearance; any other the light.
enum class Appearance { light, dark };
Appearance appearanceOf(const QPalette& palette);

// One colour for the light appearance and one for the dark, picked each time
// it is resolved, so a token built once follows the widget it is drawn in.
struct ColorPair {
  QRgb light = 0;
  QRgb dark = 0;
  QColor resolve(Appearance appearance) const {
    return QColor(appearance == Appearance::dark ? dark : light);
  }
  QColor resolve(const QPalette& palette) const { return resolve(appearanceOf(palette)); }
  bool operator==(const ColorPair&) const = default;
};
constexpr ColorPair ds(QRgb light, QRgb dark) {
  return {light, dark};
}

namespace DS::Palette {

// The colour at the opacity `alpha` (0 to 1).
QColor withAlpha(QColor color, double alpha);

inline constexpr ColorPair approval = ds(qRgb(180, 83, 9), qRgb(251, 191, 36));
inline constexpr ColorPair scheduled = ds(qRgb(29, 78, 216), qRgb(122, 180, 255));
inline constexpr ColorPair publishing = ds(qRgb(15, 118, 110), qRgb(45, 212, 191));
inline constexpr ColorPair published = ds(qRgb(21, 128, 61), qRgb(74, 222, 128));
inline constexpr ColorPair failed = ds(qRgb(185, 28, 28), qRgb(255, 138, 138));
inline constexpr ColorPair research = ds(qRgb(126, 34, 206), qRgb(196, 161, 255));

// The surface colours follow the palette itself.
// The neutral status colour (drafts, rejected posts): the secondary text
// style (DS::Text::secondary).
QColor neutral(const QPalette& palette);
// A faint fill behind grouped content.
QColor well(const QPalette& palette);
// Separator lines.
QColor hairline(const QPalette& palette);
// The highlight of a drop target.
QColor target(const QPalette& palette);

// A status colour by meaning.
QColor tone(Tone tone, const QPalette& palette);

// The accent colour: the palette's highlight, which the selection shows too.
QColor accent(const QPalette& palette);
// The text drawn on the accent: the palette's highlighted text.
QColor onAccent(const QPalette& palette);
// The accent as the fill of a prominent control (a filled button): the
// accent itself where its text reaches DS::Contrast::kText on it, else the
// accent made darker (under light text) or lighter (under dark text) just as
// far as the text needs.
QColor accentFill(const QPalette& palette);

}  // namespace DS::Palette

// Legibility by the WCAG 2 measures.
namespace DS::Contrast {
// The least contrast for text of the body and caption sizes.
inline constexpr double kText = 4.5;
// The relative luminance of an opaque sRGB colour, 0 (black) to 1 (white).
double luminance(const QColor& color);
// The contrast ratio of two opaque colours, 1 to 21, in either order.
double ratio(const QColor& a, const QColor& b);
}  // namespace DS::Contrast

// The text styles: the three levels of text, from the palette's text colour.
// Primary is the text colour itself; secondary (captions, metadata) and
// tertiary (notes, placeholders, hints, decorative chevrons) each lighter
// than the one before, as the desktop's own label levels are.
enum class TextLevel { primary, secondary, tertiary };

namespace DS::Text {
QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor color(TextLevel level, const QPalette& palette);
// A text field's placeholder at the tertiary level: Qt draws it with the
// palette's placeholder role, which Fusion gives the secondary level's strength.
void setTertiaryPlaceholder(QWidget& field);
}  // namespace DS::Text

namespace NetworkStyle {
// A network mark's tile and the glyph or monogram on it.
ColorPair markFill(Network network);
ColorPair markGlyph(Network network);
}  // namespace NetworkStyle

namespace DS::Elevation {
// The shadow colour of floating elements.
QColor floatColor();
}  // namespace DS::Elevation

namespace DS::Motion {
// The standard short transition: ease-out over 0.18 s.
inline constexpr int kQuickMillis = 180;
inline QEasingCurve quickCurve() {
  return QEasingCurve(QEasingCurve::OutCubic);
}
}  // namespace DS::Motion

// The type scale, relative to the application font (body), so a larger
// application font enlarges every style.
enum class TextStyle { title2, title3, headline, body, callout, subheadline, caption, caption2 };
QFont textStyle(TextStyle style, const QFont& base = QGuiApplication::font());

// The font tokens.
QFont dsTitle(const QFont& base = QGuiApplication::font());          // title 2, semibold
QFont dsLead(const QFont& base = QGuiApplication::font());           // title 3, semibold
QFont dsSection(const QFont& base = QGuiApplication::font());        // headline
QFont dsMeta(const QFont& base = QGuiApplication::font());           // callout
QFont dsCaption(const QFont& base = QGuiApplication::font());        // caption
QFont dsCaptionStrong(const QFont& base = QGuiApplication::font());  // caption, semibold
// Callout for counts and times; draw its digits with paintTabularText
// (painting.h) so they line up.
QFont dsNumeric(const QFont& base = QGuiApplication::font());

namespace Brand {
inline constexpr QRgb lime = qRgb(163, 230, 53);
inline constexpr QRgb limeLight = qRgb(217, 249, 157);
inline constexpr QRgb ink = qRgb(26, 46, 5);
// limeLight at the top-leading corner of `rect` to lime at the bottom-trailing.
QLinearGradient fill(const QRectF& rect);
}  // namespace Brand

}  // namespace larkwell
