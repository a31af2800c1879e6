/*
 * Supplies the colours and the reusable pieces from which the frames are assembled. The builders
 * take plain values and return layout nodes, keeping no state between calls. mediaTile is the base
 * of both mediaGrid and carousel, so placeholders and the video badge look the same in each.
 * Callers hand it the item's position in the media list, because that index picks the placeholder
 * colours.
 */
#include "core/preview/preview_parts.h"

#include <QTextBoundaryFinder>

#include <cmath>

#include "core/preview/preview_image_qt.h"
#include "core/preview/preview_text.h"

namespace larkwell {

using namespace layout;

namespace {

QColor grey(double level) {
  return QColor::fromRgbF(level, level, level);
}
QColor rgb(double r, double g, double b) {
  return QColor::fromRgbF(r, g, b);
}
// Takes the colour by value, so the caller's copy is untouched, and replaces its alpha rather than
// scaling it.
QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

}  // namespace

QColor PreviewPalette::background() const {
  return dark ? rgb(0.04, 0.04, 0.05) : grey(1);
}
QColor PreviewPalette::text() const {
  return grey(dark ? 0.95 : 0.07);
}
QColor PreviewPalette::secondaryText() const {
  return grey(dark ? 0.62 : 0.40);
}
QColor PreviewPalette::border() const {
  return grey(dark ? 0.24 : 0.85);
}
QColor PreviewPalette::divider() const {
  return grey(dark ? 0.20 : 0.88);
}
QColor PreviewPalette::placeholderFill() const {
  return grey(dark ? 0.12 : 0.95);
}

// X keeps one accent in both schemes; the other networks use a lighter one on dark. A network
// without a case of its own gets the default blue pair.
QColor PreviewPalette::accent(Network network) const {
  switch (network) {
    case Network::x:
      return rgb(0.11, 0.61, 0.94);
    case Network::instagram:
      return dark ? rgb(0.88, 0.95, 1.0) : rgb(0.0, 0.22, 0.42);
    case Network::threads:
      return dark ? rgb(0.55, 0.72, 1.0) : rgb(0.0, 0.38, 0.82);
    case Network::facebook:
      return dark ? rgb(0.35, 0.60, 1.0) : rgb(0.03, 0.40, 1.0);
    default:
      return dark ? rgb(0.45, 0.75, 1.0) : rgb(0.0, 0.40, 0.80);
  }
}

// fromHsvF wants the hue from 0 to 1, hence the division: 90 degrees becomes 0.25. Saturation and
// value are fixed, so avatars differ in hue alone.
QColor avatarColor(std::string_view name) {
  return QColor::fromHsvF(static_cast<float>(PreviewText::avatarHue(name) / 360.0), 0.45f, 0.78f);
}

// Cuts at the first grapheme boundary, not after one QChar, so a letter with a combining accent or
// an emoji made of surrogates stays whole. An empty name has no next boundary and gives an empty
// string.
QString avatarLetter(std::string_view name) {
  const QString whole = qs(name);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
  const qsizetype end = finder.toNextBoundary();
  return end <= 0 ? QString() : whole.left(end).toUpper();
}

std::pair<QColor, QColor> placeholderColors(int index) {
  static const std::pair<QColor, QColor> kPairs[] = {
      {rgb(0.35, 0.55, 0.62), rgb(0.18, 0.30, 0.40)},
      {rgb(0.78, 0.55, 0.38), rgb(0.50, 0.30, 0.22)},
      {rgb(0.45, 0.60, 0.40), rgb(0.22, 0.36, 0.24)},
      {rgb(0.60, 0.45, 0.50), rgb(0.32, 0.22, 0.30)},
  };
  // The remainder keeps the sign of the index in C++, so 4 is added before the second one: -1
  // becomes 3, and 5 becomes 1.
  return kPairs[((index % 4) + 4) % 4];
}

// Alternative text wins even when it is present but empty. A null item is labelled as an image.
std::string mediaTileLabel(const PreviewMedia* media) {
  if (media && media->altText) return *media->altText;
  return media && media->kind == MediaKind::video ? "Video" : "Image";
}

// The page index counts from zero and the label from one: index 0 of 3 reads "Item 1 of 3".
std::string dotsLabel(int current, int count) {
  return "Item " + std::to_string(current + 1) + " of " + std::to_string(count);
}

namespace PreviewParts {

NodePtr avatar(std::string_view name, double size, std::optional<QColor> ring) {
  // The letter is sized from the circle, so a 36-point avatar gets a letter of 15.84.
  Nodes layers{
      fill(Shape::circle(), Paint::solid(avatarColor(name))),
      text(avatarLetter(name), Qt::white, FontSpec::system(size * 0.44, QFont::DemiBold), {1}),
  };
  NodePtr node = frame(zstack(kCenter, std::move(layers)), size, size);
  if (ring) {
    // A 2-point ring inside a circle 3 points larger than the avatar all round.
    node = overlay(node, frame(stroke(Shape::circle(), *ring, 2), size + 6, size + 6));
  }
  return node;
}

// Accepts a null item, which draws the photo placeholder. The badge is added after either kind of
// base, so a video without a still shows the film glyph with the play badge on top.
NodePtr mediaTile(const PreviewMedia* media, int index, bool fillBox, bool showVideoBadge) {
  Nodes layers;
  if (media && media->image) {
    layers.push_back(picture(previewQImage(*media->image), fillBox));
  } else {
    const auto [start, end] = placeholderColors(index);
    const bool video = media && media->kind == MediaKind::video;
    layers.push_back(fill(Shape::rect(), Paint::diagonal(start, end)));
    layers.push_back(glyph(video ? "film" : "photo", 26, withAlpha(Qt::white, 0.85)));
  }
  if (media && media->kind == MediaKind::video && showVideoBadge) {
    layers.push_back(background(padding(glyph("play.fill", 18, Qt::white), Insets::all(12)),
                                fill(Shape::circle(), Paint::solid(withAlpha(Qt::black, 0.45)))));
  }
  return zstack(kCenter, std::move(layers));
}

NodePtr mediaGrid(const std::vector<PreviewMedia>& media, double minAspect, double maxAspect,
                  double corner, QColor border) {
  // An empty list gives a null node, so callers test for media before adding the grid to a column.
  if (media.empty()) return nullptr;
  constexpr double kGap = 2;
  const auto tile = [&](std::size_t i) {
    return mediaTile(&media[i], static_cast<int>(i), true, true);
  };
  NodePtr content;
  double aspect = 16.0 / 9.0;
  if (media.size() == 1) {
    content = tile(0);
    // Only a single item shapes the grid; two or more share a 16:9 box. With bounds of 0.75 and
    // 1.91, an aspect of 3 is drawn at 1.91.
    aspect = std::clamp(media[0].aspect, minAspect, maxAspect);
    // Catches NaN, which has no place between the bounds; an infinite aspect has already been
    // clamped to one of them.
    if (!std::isfinite(aspect)) aspect = 1;
  } else if (media.size() == 2) {
    content = hstack(VAlign::center, kGap, {tile(0), tile(1)});
  } else if (media.size() == 3) {
    content =
        hstack(VAlign::center, kGap, {tile(0), vstack(HAlign::center, kGap, {tile(1), tile(2)})});
  } else {
    NodePtr fourth = tile(3);
    // The fourth tile stays visible under a dark veil, and the number counts the items beyond it:
    // seven items show "+3".
    if (media.size() > 4) {
      fourth =
          zstack(kCenter, {fourth, fill(Shape::rect(), Paint::solid(withAlpha(Qt::black, 0.45))),
                           text(QStringLiteral("+%1").arg(media.size() - 4), Qt::white,
                                FontSpec::of(TextStyle::title2, QFont::DemiBold), {1})});
    }
    content = vstack(HAlign::center, kGap,
                     {hstack(VAlign::center, kGap, {tile(0), tile(1)}),
                      hstack(VAlign::center, kGap, {tile(2), fourth})});
  }
  const Shape shape = Shape::rounded(corner);
  // The border is laid over the clipped content instead of inside it, so the clip does not trim
  // the line.
  return aspectBox(overlay(clip(content, shape), stroke(shape, border, 0.5)), aspect);
}

// A current index outside the count leaves all dots inactive.
NodePtr dots(int count, int current, QColor active, QColor inactive) {
  Nodes row;
  for (int i = 0; i < count; ++i) {
    row.push_back(
        frame(fill(Shape::circle(), Paint::solid(i == current ? active : inactive)), 6, 6));
  }
  return hstack(VAlign::center, 4, std::move(row));
}

NodePtr carousel(const std::vector<PreviewMedia>& media, double aspect, bool isStatic, int current,
                 bool fillBox) {
  // A static carousel stays on the first item. Otherwise the page is held within the list: page 9
  // of three items shows index 2, and a negative page shows index 0.
  std::size_t shown = 0;
  if (!isStatic && media.size() >= 2 && current > 0) {
    shown = std::min(static_cast<std::size_t>(current), media.size() - 1);
  }
  // Without media the tile gets a null item and draws its placeholder, so the frame keeps its
  // shape.
  const PreviewMedia* item = media.empty() ? nullptr : &media[shown];
  return aspectBox(mediaTile(item, static_cast<int>(shown), fillBox, true), aspect);
}

NodePtr linkCard(std::string_view link, const PreviewPalette& palette) {
  const QString host = qs(PreviewText::linkHost(link)).toUpper();
  // The band has a fixed height of 120 and no width of its own; it is stretched to the card below.
  NodePtr band =
      frame(zstack(kCenter,
                   {fill(Shape::rect(), Paint::solid(palette.placeholderFill())),
                    glyph("link", FontSpec::of(TextStyle::title2).size, palette.secondaryText())}),
            std::nullopt, 120);
  NodePtr words = stretch(
      padding(vstack(HAlign::leading, 2,
                     {text(host, palette.secondaryText(), FontSpec::of(TextStyle::caption2)),
                      text(qs(link), palette.text(),
                           FontSpec::of(TextStyle::callout, QFont::DemiBold), {1})}),
              Insets::all(10)),
      kLeading);
  const Shape shape = Shape::rounded(12);
  return overlay(clip(background(vstack(HAlign::leading, 0, {stretch(band), words}),
                                 fill(Shape::rect(), Paint::solid(palette.background()))),
                      shape),
                 stroke(shape, palette.border(), 0.5));
}

NodePtr poll(const Poll& pollValue, const PreviewPalette& palette, QColor accent) {
  Nodes rows;
  for (const auto& option : pollValue.options) {
    // The outline is laid over the stretched row, not the text, so all capsules have the same
    // width whatever the option's length.
    rows.push_back(overlay(
        stretch(padding(text(qs(option), accent, FontSpec::of(TextStyle::callout, QFont::DemiBold),
                             {0, HAlign::center}),
                        Insets::symmetric(0, 8)),
                kCenter),
        stroke(Shape::capsule(), palette.border(), 1)));
  }
  rows.push_back(stretch(text(qs(PreviewText::pollLengthLine(pollValue.durationMinutes)),
                              palette.secondaryText(), FontSpec::of(TextStyle::caption)),
                         kLeading));
  return vstack(HAlign::center, 6, std::move(rows));
}

NodePtr actions(const std::vector<const char*>& symbols, QColor color, const char* trailing,
                double spacing, double size) {
  Nodes row;
  for (const char* symbol : symbols) row.push_back(glyph(symbol, size, color));
  // The spacer takes up the free width and pushes the trailing glyph to the far end. Without a
  // trailing glyph none is added.
  if (trailing) {
    row.push_back(spacer(0));
    row.push_back(glyph(trailing, size, color));
  }
  return hstack(VAlign::center, spacing, std::move(row));
}

NodePtr safeZoneGuides(NodePtr content, const std::optional<SafeZone>& zone, bool show) {
  if (!zone || !show) return content;
  // Copied because the canvas callback keeps it for painting, when the caller's zone may be gone.
  const SafeZone z = *zone;
  return overlay(std::move(content), canvas([z](QPainter& painter, const QRectF& rect) {
                   QPen pen(withAlpha(Qt::yellow, 0.75), 1);
                   // Qt measures dashes in pen widths, so at width 1 these are 5 on and 4 off.
                   pen.setDashPattern({5, 4});
                   painter.setPen(pen);
                   const double w = rect.width();
                   const double h = rect.height();
                   // The zone holds fractions of the rectangle, measured inwards from each edge.
                   // With a height of 640, a top of 0.1 puts the line at 64 and a bottom of 0.2
                   // puts it at 512.
                   const double top = rect.top() + z.top * h;
                   const double bottom = rect.top() + (1 - z.bottom) * h;
                   QPainterPath path;
                   path.moveTo(rect.left(), top);
                   path.lineTo(rect.left() + w, top);
                   path.moveTo(rect.left(), bottom);
                   path.lineTo(rect.left() + w, bottom);
                   // A zero right inset would put the line on the edge itself, so it is left out.
                   // Otherwise it runs only between the two horizontal guides.
                   if (z.right > 0) {
                     const double x = rect.left() + w * (1 - z.right);
                     path.moveTo(x, top);
                     path.lineTo(x, bottom);
                   }
                   painter.drawPath(path);
                 }));
}

}  // namespace PreviewParts

}  // namespace larkwell
