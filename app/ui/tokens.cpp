/*
 * Turns a palette, a status, a network or a base font into the colours and fonts that views draw
 * with. Nothing is cached: each colour function computes its result from its arguments on every
 * call, so a caller that passes its current palette follows a change of appearance. Status colours
 * come from fixed light and dark pairs, while surface and text colours are the palette's own
 * roles, some at reduced opacity. The contrast functions measure legibility, and the accent fill
 * is adjusted against them. The font tokens all go through one scaling function, which also sets
 * the weight.
 */
#include "app/ui/tokens.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace larkwell {

Appearance appearanceOf(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() <
                 palette.color(QPalette::WindowText).lightness()
             ? Appearance::dark
             : Appearance::light;
}

namespace DS::Palette {

QColor withAlpha(QColor color, double alpha) {
  // Replaces the alpha the colour had rather than multiplying it.
  color.setAlphaF(float(alpha));
  return color;
}

QColor neutral(const QPalette& palette) {
  return DS::Text::secondary(palette);
}

QColor well(const QPalette& palette) {
  // A trace of the text colour darkens a light window and lightens a dark one, so one opacity
  // serves both appearances.
  return withAlpha(palette.color(QPalette::WindowText), 0.035);
}

QColor hairline(const QPalette& palette) {
  return withAlpha(palette.color(QPalette::WindowText), 0.1);
}

QColor target(const QPalette& palette) {
  return withAlpha(palette.color(QPalette::Highlight), 0.14);
}

QColor tone(Tone tone, const QPalette& palette) {
  switch (tone) {
    case Tone::neutral:
      return neutral(palette);
    case Tone::approval:
      return approval.resolve(palette);
    case Tone::scheduled:
      return scheduled.resolve(palette);
    case Tone::publishing:
      return publishing.resolve(palette);
    case Tone::published:
      return published.resolve(palette);
    case Tone::failed:
      return failed.resolve(palette);
    case Tone::research:
      return research.resolve(palette);
  }
  // Reached only by a value that has no case above.
  return neutral(palette);
}

QColor accent(const QPalette& palette) {
  return palette.color(QPalette::Highlight);
}

QColor onAccent(const QPalette& palette) {
  return palette.color(QPalette::HighlightedText);
}

// Legibility is decided by luminance, but the search moves HSL lightness. Under white text
// (luminance 1) the fill must fall to about 1.05 / 4.5 - 0.05 = 0.183; under black text it must
// rise to 0.175. If no step reaches the ratio, the loop ends at the edge of the lightness range
// and the last colour tried is returned.
QColor accentFill(const QPalette& palette) {
  const QColor text = onAccent(palette);
  QColor fill = accent(palette).toHsl();
  if (Contrast::ratio(fill, text) >= Contrast::kText) return accent(palette);
  // Away from the text's lightness, in small steps, keeping hue and
  // saturation: the fill stays recognisably the accent.
  const double step = Contrast::luminance(text) > Contrast::luminance(fill) ? -0.005 : 0.005;
  // Read once before the loop, so rounding in the stepped colours cannot make the hue or
  // saturation drift.
  const float hue = fill.hslHueF();
  const float saturation = fill.hslSaturationF();
  for (double lightness = fill.lightnessF(); lightness >= 0 && lightness <= 1; lightness += step) {
    fill = QColor::fromHslF(hue, saturation, float(lightness));
    if (Contrast::ratio(fill, text) >= Contrast::kText) break;
  }
  return fill.toRgb();
}

}  // namespace DS::Palette

namespace DS::Contrast {

// Alpha is ignored: a translucent colour, such as the secondary text, measures as if it were
// opaque.
double luminance(const QColor& color) {
  auto linear = [](double channel) {
    // Undoes the sRGB transfer curve, because the weights below apply to linear light: a channel
    // of 0.5 becomes about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = color.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, and equal
  // colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace DS::Contrast

namespace DS::Text {

QColor primary(const QPalette& palette) {
  return palette.color(QPalette::WindowText);
}

// The lower levels are the text colour at the desktop's label opacities.
QColor secondary(const QPalette& palette) {
  return Palette::withAlpha(palette.color(QPalette::WindowText), 0.5);
}

QColor tertiary(const QPalette& palette) {
  return Palette::withAlpha(palette.color(QPalette::WindowText), 0.26);
}

QColor color(TextLevel level, const QPalette& palette) {
  switch (level) {
    case TextLevel::primary:
      return primary(palette);
    case TextLevel::secondary:
      return secondary(palette);
    case TextLevel::tertiary:
      return tertiary(palette);
  }
  return primary(palette);
}

void setTertiaryPlaceholder(QWidget& field) {
  QPalette palette = field.palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    QPalette inGroup = palette;
    // tertiary() reads the text colour of the palette's current group, so each group is made
    // current in a copy; otherwise all three would get the same group's colour.
    inGroup.setCurrentColorGroup(group);
    palette.setColor(group, QPalette::PlaceholderText, tertiary(inGroup));
  }
  field.setPalette(palette);
}

}  // namespace DS::Text

namespace {
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr ColorPair same(QRgb color) {
  return ds(color, color);
}
}  // namespace

ColorPair NetworkStyle::markFill(Network network) {
  switch (network) {
    case Network::x:
    case Network::threads:
    case Network::tiktok:
    case Network::devto:
      // Must stay the inverse of the pair in markGlyph(), or the glyph would vanish into its tile
      // in one appearance.
      return ds(kBlack, kWhite);
    case Network::instagram:
      return same(qRgb(225, 48, 108));
    case Network::facebook:
      return same(qRgb(8, 102, 255));
    case Network::youtube:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
    case Network::fixture:
      // rgb() drops any alpha, so the tile is opaque.
      return same(tint(network).color().rgb());
  }
  return same(kBlack);
}

ColorPair NetworkStyle::markGlyph(Network network) {
  switch (network) {
    case Network::x:
    case Network::threads:
    case Network::tiktok:
    case Network::devto:
      return ds(kWhite, kBlack);
    case Network::instagram:
    case Network::facebook:
    case Network::youtube:
    case Network::bluesky:
    case Network::nostr:
    case Network::discord:
    case Network::fixture:
      return same(kWhite);
  }
  return same(kWhite);
}

QColor DS::Elevation::floatColor() {
  return QColor::fromRgbF(0, 0, 0, 0.12f);
}

QFont textStyle(TextStyle style, const QFont& base) {
  // Sizes relative to body, from a 13-point body: title 2 17, title 3 15,
  // headline 13 semibold, callout 12, subheadline 11, caption 10, caption 2 10.
  double scale = 1;
  QFont::Weight weight = QFont::Normal;
  switch (style) {
    case TextStyle::title2:
      scale = 17.0 / 13;
      break;
    case TextStyle::title3:
      scale = 15.0 / 13;
      break;
    case TextStyle::headline:
      weight = QFont::DemiBold;
      break;
    case TextStyle::body:
      break;
    case TextStyle::callout:
      scale = 12.0 / 13;
      break;
    case TextStyle::subheadline:
      scale = 11.0 / 13;
      break;
    case TextStyle::caption:
    case TextStyle::caption2:
      scale = 10.0 / 13;
      break;
  }
  QFont font = base;
  // A font sized in pixels reports a point size of -1, so the unit the base uses is the one
  // scaled.
  if (base.pointSizeF() > 0) {
    font.setPointSizeF(base.pointSizeF() * scale);
  } else {
    // Pixel sizes are whole numbers and must be above zero: a 16-pixel base gives title 3 at
    // 18.46, rounded to 18.
    font.setPixelSize(std::max(1, qRound(base.pixelSize() * scale)));
  }
  // Set for every style, so a bold base still yields a normal-weight body. The semibold tokens
  // therefore apply their weight after this function returns.
  font.setWeight(weight);
  return font;
}

namespace {
QFont weighted(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}
}  // namespace

QFont dsTitle(const QFont& base) {
  return weighted(textStyle(TextStyle::title2, base), QFont::DemiBold);
}
QFont dsLead(const QFont& base) {
  return weighted(textStyle(TextStyle::title3, base), QFont::DemiBold);
}
QFont dsSection(const QFont& base) {
  return textStyle(TextStyle::headline, base);
}
QFont dsMeta(const QFont& base) {
  return textStyle(TextStyle::callout, base);
}
QFont dsCaption(const QFont& base) {
  return textStyle(TextStyle::caption, base);
}
QFont dsCaptionStrong(const QFont& base) {
  return weighted(textStyle(TextStyle::caption, base), QFont::DemiBold);
}
QFont dsNumeric(const QFont& base) {
  return textStyle(TextStyle::callout, base);
}

// The gradient is fixed to the coordinates of `rect`, so it has to be built again when the shape
// moves or is resized.
QLinearGradient Brand::fill(const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setColorAt(0, QColor(limeLight));
  gradient.setColorAt(1, QColor(lime));
  return gradient;
}

}  // namespace larkwell
