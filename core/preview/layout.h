#pragma once
// A small layout kit that measures, places and paints one tree of drawing
// nodes with QPainter, so the renderer's PNG and the application's live preview
// paint the same tree. Layout is width-driven, as a scrolling feed is: a parent
// offers a width, a node answers the height it needs at that width, and paint()
// receives the final rectangle.
//
// Units are layout points; the painter's transform maps them to pixels, so
// sizes and fonts are independent of the screen's DPI. A tree is built, drawn
// and dropped by one thread; nodes cache their text layout and are not shared
// between threads.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace larkwell::layout {

enum class HAlign { leading, center, trailing };
enum class VAlign { top, center, bottom };

struct Alignment {
  HAlign h = HAlign::center;
  VAlign v = VAlign::center;
};
inline constexpr Alignment kCenter{};
inline constexpr Alignment kTopLeading{HAlign::leading, VAlign::top};
inline constexpr Alignment kTopTrailing{HAlign::trailing, VAlign::top};
inline constexpr Alignment kBottom{HAlign::center, VAlign::bottom};
inline constexpr Alignment kLeading{HAlign::leading, VAlign::center};
inline constexpr Alignment kTrailing{HAlign::trailing, VAlign::center};

struct Insets {
  double top = 0;
  double leading = 0;
  double bottom = 0;
  double trailing = 0;
  static Insets all(double v) { return {v, v, v, v}; }
  static Insets symmetric(double horizontal, double vertical) {
    return {vertical, horizontal, vertical, horizontal};
  }
};

class Node {
 public:
  virtual ~Node() = default;
  // The width the node takes when nothing limits it.
  virtual double idealWidth() const = 0;
  // The narrowest it can be drawn (text shrinks and wraps, pictures do not).
  virtual double minWidth() const { return idealWidth(); }
  // The height it needs at the given width.
  virtual double heightFor(double width) const = 0;
  // Takes all the width a row or column offers (spacers, stretched content).
  virtual bool flexWidth() const { return false; }
  // Takes the height left over in a column, or the full height of its row.
  virtual bool flexHeight() const { return false; }
  // A spacer grows only along its stack's axis, so it does not make its row
  // taller or its column wider.
  virtual bool isSpacer() const { return false; }
  virtual void paint(QPainter& painter, const QRectF& rect) const = 0;
};
using NodePtr = std::shared_ptr<const Node>;
using Nodes = std::vector<NodePtr>;

// ---- Fonts and text -------------------------------------------------------

// A text style of the type scale, by name.
enum class TextStyle {
  title2,
  title3,
  headline,
  body,
  callout,
  subheadline,
  footnote,
  caption,
  caption2
};

struct FontSpec {
  double size = 17;
  QFont::Weight weight = QFont::Normal;
  static FontSpec of(TextStyle style, QFont::Weight weight = QFont::Normal);
  static FontSpec system(double size, QFont::Weight weight = QFont::Normal) {
    return {size, weight};
  }
  bool operator==(const FontSpec&) const = default;
};

// The embedded text font with the emoji font behind it.
QFont textFont(const FontSpec& wanted);

struct TextRun {
  QString text;
  QColor color;
  // Overrides the text's own font for this run.
  std::optional<FontSpec> font;
};

struct TextOptions {
  // 0: as many lines as needed; otherwise the last line ends in "…".
  int maxLines = 0;
  // Line alignment inside the text's box.
  HAlign align = HAlign::leading;
};

NodePtr text(std::vector<TextRun> runs, FontSpec font, TextOptions options = {});
NodePtr text(const QString& content, QColor color, FontSpec font, TextOptions options = {});

// One glyph of the icon font, by its name in the glyph table (names of the
// frames' vocabulary: "heart.fill", "ellipsis", ...), `size` points square.
NodePtr glyph(const char* name, double size, QColor color);
// The glyph's code point in the icon font; U+FFFD for an unknown name.
char32_t glyphCodePoint(const char* name);
// A glyph followed by a text, as a label.
NodePtr label(const char* glyphName, const QString& title, QColor color, FontSpec font);

// ---- Stacks and modifiers -------------------------------------------------

// Children top to bottom; null children are left out (they take no space and
// no spacing).
NodePtr vstack(HAlign align, double spacing, Nodes children);
// Children leading to trailing.
NodePtr hstack(VAlign align, double spacing, Nodes children);
// Children laid over each other in one box, the first at the back: the box is
// as wide and as tall as the largest layer, and a flexible layer (a shape, a
// picture) makes it take the whole box it is offered.
NodePtr zstack(Alignment align, Nodes layers);
// A flexible space that takes what is left in its stack.
NodePtr spacer(double minLength = 0);
NodePtr padding(NodePtr child, Insets insets);
// Takes the full offered width, the child aligned inside it.
NodePtr stretch(NodePtr child, Alignment align = kLeading);
// A fixed width and/or height, the child aligned inside (and limited to it).
NodePtr frame(NodePtr child, std::optional<double> width, std::optional<double> height,
              Alignment align = kCenter);
// Width over height fixed: the full offered width, and height = width / aspect.
// With maxHeight, a box that would be taller is narrowed to keep the aspect and
// aligned by `align`.
NodePtr aspectBox(NodePtr child, double aspect, std::optional<double> maxHeight = std::nullopt,
                  HAlign align = HAlign::center);
// `layer` drawn over `base` in base's box; the layer sized as in a zstack.
NodePtr overlay(NodePtr base, NodePtr layer, Alignment align = kCenter);
// `layer` drawn behind `child`, filling child's box.
NodePtr background(NodePtr child, NodePtr layer);

// ---- Shapes, paints and pictures ------------------------------------------

enum class ShapeKind { rect, roundedRect, capsule, circle };
struct Shape {
  ShapeKind kind = ShapeKind::rect;
  double radius = 0;
  static Shape rect() { return {ShapeKind::rect, 0}; }
  static Shape rounded(double r) { return {r > 0 ? ShapeKind::roundedRect : ShapeKind::rect, r}; }
  static Shape capsule() { return {ShapeKind::capsule, 0}; }
  static Shape circle() { return {ShapeKind::circle, 0}; }
  QPainterPath path(const QRectF& rect) const;
};

struct GradientStop {
  double at = 0;
  QColor color;
};
// A colour, or a linear gradient across the box from `start` to `end` (unit
// coordinates: 0,0 top leading; 1,1 bottom trailing).
struct Paint {
  QColor color;
  std::vector<GradientStop> stops;
  QPointF start{0, 0};
  QPointF end{1, 1};
  static Paint solid(QColor c) { return {c, {}, {}, {}}; }
  static Paint diagonal(QColor from, QColor to) {
    return {{}, {{0, from}, {1, to}}, {0, 0}, {1, 1}};
  }
  static Paint vertical(std::vector<GradientStop> stops) {
    return {{}, std::move(stops), {0, 0}, {0, 1}};
  }
  QBrush brush(const QRectF& rect) const;
};

// Fills whatever box it is given.
NodePtr fill(Shape shape, Paint paint);
// Strokes the shape inside the box it is given; dash is on, off lengths in points.
NodePtr stroke(Shape shape, QColor color, double lineWidth, std::vector<double> dash = {});
// A child clipped to the shape of its box.
NodePtr clip(NodePtr child, Shape shape);
// The picture scaled with its aspect kept to fill (cropped) or fit its box.
NodePtr picture(QImage image, bool fill);
// Paints by a function into whatever box it is given.
NodePtr canvas(std::function<void(QPainter&, const QRectF&)> paint);
// The child's shadow (its shape in `color`, blurred by `radius`, moved by dx, dy)
// under the child.
NodePtr shadow(NodePtr child, QColor color, double radius, double dx, double dy);
// The child blurred by `radius` points; radius 0 leaves it unchanged.
NodePtr blur(NodePtr child, double radius);
// Nothing, at a fixed size.
NodePtr empty(double width = 0, double height = 0);

// Paints a node at `width` points; the image is width × scale pixels wide and as
// tall as the node needs, opaque, filled with `background` first. Null when the
// image cannot be allocated.
QImage renderNode(const Node& node, double width, double scale, QColor background);

}  // namespace larkwell::layout
