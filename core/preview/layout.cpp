/*
 * Measures and paints trees of nodes with QPainter. The factory functions near the end build the
 * nodes, and a tree is used in two steps: a parent asks its children for widths and for the height
 * at a given width, and paint then hands them their rectangles. Those boxes are not stored, so
 * heightFor and paint have to derive the same widths by the same helpers. renderNode starts both
 * steps and returns the image. Lengths are points at 72 dots per inch, and scaling to pixels is
 * left to the painter's transform.
 */
#include "core/preview/layout.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/foundation/no_destructor.h"
#include "core/preview/preview_fonts.h"

namespace larkwell::layout {

namespace {

// Points are laid out at 72 dots per inch, so one point of a font is one unit.
constexpr int kDotsPerMeter72 = 2835;

const QPaintDevice* measureDevice() {
  // The single pixel is never drawn to; text layout and font metrics read the resolution from the
  // device. 72 dots per 0.0254 metres gives 2834.6 per metre, rounded to 2835. The image is built
  // on the first call and shared after that.
  static const NoDestructor<QImage> device([] {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMeter72);
    image.setDotsPerMeterY(kDotsPerMeter72);
    return image;
  }());
  return &*device;
}

// Lets builders put nullptr in a list for a part that is not wanted. The stacks run their children
// through here on construction, so later loops need no null check and spacing is counted for the
// remaining nodes alone: three children with one null have one gap.
Nodes present(Nodes nodes) {
  nodes.erase(std::remove(nodes.begin(), nodes.end(), nullptr), nodes.end());
  return nodes;
}

double alignedX(HAlign align, const QRectF& box, double width) {
  switch (align) {
    case HAlign::leading:
      return box.left();
    case HAlign::center:
      return box.left() + (box.width() - width) / 2;
    case HAlign::trailing:
      return box.right() - width;
  }
  return box.left();
}

double alignedY(VAlign align, const QRectF& box, double height) {
  switch (align) {
    case VAlign::top:
      return box.top();
    case VAlign::center:
      return box.top() + (box.height() - height) / 2;
    case VAlign::bottom:
      return box.bottom() - height;
  }
  return box.top();
}

// The width a child takes of the width its parent offers.
double offeredWidth(const Node& child, double width) {
  // A flexible child takes the whole offer, a rigid one its ideal width but no more than the
  // offer: an ideal of 120 in 80 gives 80.
  return child.flexWidth() ? width : std::min(child.idealWidth(), width);
}

// The child placed in `box` by its own size and the alignment.
QRectF place(const Node& child, const QRectF& box, Alignment align) {
  // The width has to come first, since the height of text depends on it. Both are capped at the
  // box, so a placed child is never larger than the box.
  const double w = offeredWidth(child, box.width());
  const double h = child.flexHeight() ? box.height() : std::min(child.heightFor(w), box.height());
  return {alignedX(align.h, box, w), alignedY(align.v, box, h), w, h};
}

// ---- Text -----------------------------------------------------------------

class TextNode final : public Node {
 public:
  // Joins the runs into one string and keeps their looks as ranges over it. The start is read from
  // content_ before the piece is added, so after a run of 5 characters the next range starts at 5.
  // The ideal width is measured last, because it needs all the text and ranges.
  TextNode(std::vector<TextRun> runs, FontSpec font, TextOptions options)
      : base_(textFont(font)), options_(options) {
    for (auto& run : runs) {
      QString piece = run.text;
      // Hard line breaks inside one paragraph.
      piece.replace(QLatin1Char('\n'), QChar::LineSeparator);
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(content_.size());
      range.length = static_cast<int>(piece.size());
      range.format.setForeground(run.color);
      range.format.setFont(run.font ? textFont(*run.font) : base_);
      content_ += piece;
      if (range.length > 0) formats_.push_back(range);
    }
    ideal_ = measureIdeal();
  }

  double idealWidth() const override { return ideal_; }
  // Text can be squeezed down to nothing, which makes it a child that gives up width when a row is
  // too narrow.
  double minWidth() const override { return 0; }
  double heightFor(double width) const override { return layoutAt(width).height; }

  void paint(QPainter& painter, const QRectF& rect) const override {
    // When the width is the one the height was measured at, the cached layout serves again.
    // drawText below takes a baseline, which is why ellipsisOrigin already includes the ascent.
    const auto& cached = layoutAt(rect.width());
    cached.layout->draw(&painter, rect.topLeft());
    if (cached.tail) {
      cached.tail->draw(&painter, rect.topLeft() + cached.tailOrigin);
      painter.save();
      painter.setFont(cached.ellipsisFont);
      painter.setPen(cached.ellipsisColor);
      painter.drawText(rect.topLeft() + cached.ellipsisOrigin, QString(QChar(0x2026)));
      painter.restore();
    }
  }

 private:
  struct Cached {
    double width = -1;
    double height = 0;
    std::unique_ptr<QTextLayout> layout;
    // The last shown line, cut to make room for the ellipsis.
    std::unique_ptr<QTextLayout> tail;
    QPointF tailOrigin;
    QPointF ellipsisOrigin;
    QFont ellipsisFont;
    QColor ellipsisColor;
  };

  QTextOption option(bool wrap) const {
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    switch (options_.align) {
      case HAlign::leading:
        option.setAlignment(Qt::AlignLeading);
        break;
      case HAlign::center:
        option.setAlignment(Qt::AlignHCenter);
        break;
      case HAlign::trailing:
        option.setAlignment(Qt::AlignTrailing);
        break;
    }
    return option;
  }

  std::unique_ptr<QTextLayout> makeLayout(const QString& text,
                                          const QList<QTextLayout::FormatRange>& formats,
                                          bool wrap) const {
    // Measuring and drawing both come through here with the same font, ranges and 72 dpi device,
    // since a difference in any of them could make the text wrap elsewhere than measured. The
    // layout has no lines until the caller creates them between beginLayout and endLayout.
    auto layout = std::make_unique<QTextLayout>(text, base_, measureDevice());
    layout->setFormats(formats);
    layout->setTextOption(option(wrap));
    layout->setCacheEnabled(true);
    return layout;
  }

  double measureIdeal() const {
    auto layout = makeLayout(content_, formats_, false);
    double width = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      // With wrapping off and a million points of room, a line ends just at a hard break, and the
      // widest line gives the ideal width. A natural width of 41.2 becomes 42 + 1 = 43.
      line.setLineWidth(1e6);
      width = std::max(width, line.naturalTextWidth());
    }
    layout->endLayout();
    // A little slack, so that the text laid out at exactly this width does
    // not wrap through rounding.
    return width > 0 ? std::ceil(width) + 1 : 0;
  }

  const Cached& layoutAt(double width) const {
    // One width is remembered. The returned reference points into the cache, so a call with
    // another width overwrites what it refers to.
    if (cache_.width == width && cache_.layout) return cache_;
    Cached c;
    c.width = width;
    c.layout = makeLayout(content_, formats_, true);
    double y = 0;
    bool truncated = false;
    int lines = 0;
    c.layout->beginLayout();
    for (QTextLine line = c.layout->createLine(); line.isValid(); line = c.layout->createLine()) {
      // A limit of zero or less means no limit. createLine gives a valid line while text is left,
      // so getting one past the limit is the proof that something was cut. Its height is not added
      // to y.
      if (options_.maxLines > 0 && lines == options_.maxLines) {
        truncated = true;
        // An extra line was created; give it no width so it holds nothing.
        line.setNumColumns(0);
        line.setPosition(QPointF(0, 1e6));
        break;
      }
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
      ++lines;
    }
    c.layout->endLayout();
    c.height = y;
    if (truncated && lines > 0) makeTail(c, width);
    cache_ = std::move(c);
    return cache_;
  }

  // Re-lays the last line so that it ends in "…": the text from that line's
  // start, cut to the width left beside the ellipsis.
  void makeTail(Cached& c, double width) const {
    const QTextLine last = c.layout->lineAt(options_.maxLines - 1);
    const int start = last.textStart();
    QList<QTextLayout::FormatRange> shifted;
    // Moves the ranges into the numbering of the last line. With the line starting at 12, a range
    // from 5 to 25 becomes start 0 and length 13; a range that ends at or before 12 is left out.
    for (const auto& range : formats_) {
      const int begin = std::max(range.start, start);
      const int end = range.start + range.length;
      if (end <= begin) continue;
      QTextLayout::FormatRange r = range;
      r.start = begin - start;
      r.length = end - begin;
      shifted.push_back(r);
    }
    // The ellipsis takes the look of the text where the cut falls.
    c.ellipsisFont = base_;
    c.ellipsisColor =
        formats_.empty() ? QColor(Qt::black) : formats_.front().format.foreground().color();
    const QString rest = content_.mid(start);
    auto tail = makeLayout(rest, shifted, true);
    QFontMetricsF metrics(base_, measureDevice());
    const double ellipsisWidth = metrics.horizontalAdvance(QChar(0x2026));
    tail->beginLayout();
    QTextLine line = tail->createLine();
    // Just the first line of the rest is laid out, in the width minus the ellipsis and never in a
    // negative one. Wrapping is on, so the line ends at a word boundary where it can.
    line.setLineWidth(std::max(0.0, width - ellipsisWidth));
    line.setPosition(QPointF(0, 0));
    tail->endLayout();
    const int cut = start + line.textLength();
    for (const auto& range : formats_) {
      // The end of a range is inclusive and its start is not, so the character before the cut
      // decides. With ranges 0 to 10 and 10 to 20 and a cut at 10, the first one gives the look.
      if (range.start < cut && cut <= range.start + range.length) {
        c.ellipsisFont = range.format.font();
        c.ellipsisColor = range.format.foreground().color();
      }
    }
    // Hide the original last line by laying the visible layout out again
    // without it.
    c.layout = makeLayout(content_, formats_, true);
    double y = 0;
    c.layout->beginLayout();
    // Leaves out the last shown line, as a line that is not created is not drawn. With a limit of
    // one line nothing is created here, y stays 0 and the tail stands alone.
    for (int i = 0; i < options_.maxLines - 1; ++i) {
      QTextLine l = c.layout->createLine();
      l.setLineWidth(width);
      l.setPosition(QPointF(0, y));
      y += l.height();
    }
    c.layout->endLayout();
    c.tailOrigin = QPointF(0, y);
    c.ellipsisOrigin = QPointF(line.naturalTextWidth(), y + line.ascent());
    c.tail = std::move(tail);
  }

  QFont base_;
  TextOptions options_;
  QString content_;
  QList<QTextLayout::FormatRange> formats_;
  double ideal_ = 0;
  // Const calls write to this, so a text node must not be measured or painted on two threads at
  // once.
  mutable Cached cache_;
};

class GlyphNode final : public Node {
 public:
  GlyphNode(const char* name, double size, QColor color)
      : size_(size), color_(color), code_(glyphCodePoint(name)) {
    text_ = QString::fromUcs4(&code_, 1);
    font_.setFamily(QString::fromLatin1(PreviewFonts::kIconFamily));
    font_.setPointSizeF(size);
    font_.setHintingPreference(QFont::PreferNoHinting);
  }
  double idealWidth() const override { return size_; }
  double heightFor(double) const override { return size_; }
  void paint(QPainter& painter, const QRectF& rect) const override {
    painter.save();
    // Sizes are points of the 72 dpi layout; on a device of another resolution
    // (a window) the glyph would grow with it unless scaled back.
    QFont font = font_;
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    // A 24 point glyph on a 96 dpi device is set at 24 * 72 / 96 = 18 points, which comes to 24
    // units there, the size used in the layout.
    if (dpi > 0 && dpi != 72) font.setPointSizeF(size_ * 72.0 / dpi);
    painter.setFont(font);
    painter.setPen(color_);
    QFontMetricsF metrics(font, painter.device());
    const double advance = metrics.horizontalAdvance(text_);
    // Centres the box of ascent and descent on the rectangle. With an ascent of 18 and a descent
    // of 6 the baseline lies 6 below the centre, so the box reaches 12 up and 12 down.
    const double baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(rect.center().x() - advance / 2, baseline), text_);
    painter.restore();
  }

 private:
  double size_;
  QColor color_;
  char32_t code_ = 0;
  QString text_;
  QFont font_;
};

// ---- Stacks ---------------------------------------------------------------

class VStackNode final : public Node {
 public:
  VStackNode(HAlign align, double spacing, Nodes children)
      : align_(align), spacing_(spacing), children_(present(std::move(children))) {}

  double idealWidth() const override {
    double w = 0;
    for (const auto& c : children_) w = std::max(w, c->idealWidth());
    return w;
  }
  double minWidth() const override {
    double w = 0;
    for (const auto& c : children_) w = std::max(w, c->minWidth());
    return w;
  }
  // Spacers report themselves flexible in both directions. In a column they should stretch the
  // height, so they are skipped here; otherwise one spacer would make the whole column claim spare
  // width in a row.
  bool flexWidth() const override {
    return std::any_of(children_.begin(), children_.end(),
                       [](auto& c) { return c->flexWidth() && !c->isSpacer(); });
  }
  bool flexHeight() const override {
    return std::any_of(children_.begin(), children_.end(), [](auto& c) { return c->flexHeight(); });
  }
  double heightFor(double width) const override {
    // Guards the subtraction below: size() is unsigned, and 0 - 1 would wrap to a huge number of
    // gaps.
    if (children_.empty()) return 0;
    double h = spacing_ * static_cast<double>(children_.size() - 1);
    for (const auto& c : children_) h += c->heightFor(offeredWidth(*c, width));
    return h;
  }
  void paint(QPainter& painter, const QRectF& rect) const override {
    std::vector<double> heights;
    double used = children_.empty() ? 0 : spacing_ * static_cast<double>(children_.size() - 1);
    int flexible = 0;
    for (const auto& c : children_) {
      heights.push_back(c->heightFor(offeredWidth(*c, rect.width())));
      used += heights.back();
      if (c->flexHeight()) ++flexible;
    }
    // Height beyond the natural sum goes in equal parts to the flexible children: 200 points with
    // 140 used and two flexible children add 30 to both. If the sum exceeds the rectangle, nothing
    // shrinks and the last children run past the bottom.
    const double extra = flexible > 0 ? std::max(0.0, rect.height() - used) / flexible : 0;
    double y = rect.top();
    for (std::size_t i = 0; i < children_.size(); ++i) {
      const auto& c = children_[i];
      const double h = heights[i] + (c->flexHeight() ? extra : 0);
      const double w = offeredWidth(*c, rect.width());
      c->paint(painter, QRectF(alignedX(align_, rect, w), y, w, h));
      y += h + spacing_;
    }
  }

 private:
  HAlign align_;
  double spacing_;
  Nodes children_;
};

// Places children side by side. Both heightFor and paint take the widths from widthsFor, so the
// heights measured for wrapped text still hold when it is drawn.
class HStackNode final : public Node {
 public:
  HStackNode(VAlign align, double spacing, Nodes children)
      : align_(align), spacing_(spacing), children_(present(std::move(children))) {}

  double idealWidth() const override {
    return sum([](const Node& c) { return c.idealWidth(); });
  }
  double minWidth() const override {
    return sum([](const Node& c) { return c.minWidth(); });
  }
  bool flexWidth() const override {
    return std::any_of(children_.begin(), children_.end(), [](auto& c) { return c->flexWidth(); });
  }
  // The mirror of the column's rule: a spacer in a row stretches the width, so it does not make
  // the row flexible in height.
  bool flexHeight() const override {
    return std::any_of(children_.begin(), children_.end(),
                       [](auto& c) { return c->flexHeight() && !c->isSpacer(); });
  }
  double heightFor(double width) const override {
    const auto widths = widthsFor(width);
    double h = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      h = std::max(h, children_[i]->heightFor(widths[i]));
    }
    return h;
  }
  void paint(QPainter& painter, const QRectF& rect) const override {
    const auto widths = widthsFor(rect.width());
    double x = rect.left();
    for (std::size_t i = 0; i < children_.size(); ++i) {
      const auto& c = children_[i];
      const double h =
          c->flexHeight() ? rect.height() : std::min(rect.height(), c->heightFor(widths[i]));
      c->paint(painter, QRectF(x, alignedY(align_, rect, h), widths[i], h));
      x += widths[i] + spacing_;
    }
  }

 private:
  template <typename F>
  double sum(F&& f) const {
    if (children_.empty()) return 0;
    double w = spacing_ * static_cast<double>(children_.size() - 1);
    for (const auto& c : children_) w += f(*c);
    return w;
  }

  // Rigid children take their ideal width and flexible ones share what is
  // left; when the ideal widths do not fit, the shrinkable children give up
  // width in proportion to what they can spare.
  std::vector<double> widthsFor(double width) const {
    const std::size_t n = children_.size();
    std::vector<double> widths(n, 0);
    if (n == 0) return widths;
    const double available = std::max(0.0, width - spacing_ * static_cast<double>(n - 1));
    double rigid = 0;
    std::size_t flexible = 0;
    for (const auto& c : children_) {
      if (c->flexWidth()) {
        ++flexible;
      } else {
        rigid += c->idealWidth();
      }
    }
    if (rigid <= available) {
      // For a width of 300 with gaps of 10, rigid children of 80 and 60 and one flexible child,
      // 280 is available and the flexible one gets 140. The ideal widths of flexible children play
      // no part here.
      const double share = flexible > 0 ? (available - rigid) / static_cast<double>(flexible) : 0;
      for (std::size_t i = 0; i < n; ++i) {
        widths[i] = children_[i]->flexWidth() ? share : children_[i]->idealWidth();
      }
      return widths;
    }
    double wanted = 0;
    double spare = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto& c = children_[i];
      widths[i] = c->flexWidth() ? c->minWidth() : c->idealWidth();
      wanted += widths[i];
      if (!c->flexWidth()) spare += std::max(0.0, c->idealWidth() - c->minWidth());
    }
    const double deficit = wanted - available;
    if (deficit > 0 && spare > 0) {
      // With rigid ideals of 120 and 60, minimums of 0 and 60 and 140 available, the deficit is 40
      // and the spare width 120, so the ratio is 1/3 and the widths become 80 and 60. The cap at 1
      // stops the shrinking at the minimums; if even those do not fit, the row runs over its
      // width.
      const double ratio = std::min(1.0, deficit / spare);
      for (std::size_t i = 0; i < n; ++i) {
        const auto& c = children_[i];
        if (!c->flexWidth()) widths[i] -= (c->idealWidth() - c->minWidth()) * ratio;
      }
    }
    return widths;
  }

  VAlign align_;
  double spacing_;
  Nodes children_;
};

// Layers share one box, and the first in the list is painted first and so lies at the bottom. The
// size is that of the largest layer; flexible shapes with an ideal size of zero take their extent
// from the others.
class ZStackNode final : public Node {
 public:
  ZStackNode(Alignment align, Nodes layers) : align_(align), layers_(present(std::move(layers))) {}
  double idealWidth() const override {
    double w = 0;
    for (const auto& c : layers_) w = std::max(w, c->idealWidth());
    return w;
  }
  double minWidth() const override {
    double w = 0;
    for (const auto& c : layers_) w = std::max(w, c->minWidth());
    return w;
  }
  bool flexWidth() const override {
    return std::any_of(layers_.begin(), layers_.end(), [](auto& c) { return c->flexWidth(); });
  }
  bool flexHeight() const override {
    return std::any_of(layers_.begin(), layers_.end(), [](auto& c) { return c->flexHeight(); });
  }
  double heightFor(double width) const override {
    double h = 0;
    for (const auto& c : layers_) h = std::max(h, c->heightFor(offeredWidth(*c, width)));
    return h;
  }
  void paint(QPainter& painter, const QRectF& rect) const override {
    for (const auto& c : layers_) c->paint(painter, place(*c, rect, align_));
  }

 private:
  Alignment align_;
  Nodes layers_;
};

// Empty room that grows. The stacks ask isSpacer to keep it from stretching them across their own
// direction.
class SpacerNode final : public Node {
 public:
  explicit SpacerNode(double minLength) : min_(minLength) {}
  double idealWidth() const override { return min_; }
  double heightFor(double) const override { return min_; }
  bool flexWidth() const override { return true; }
  bool flexHeight() const override { return true; }
  bool isSpacer() const override { return true; }
  void paint(QPainter&, const QRectF&) const override {}

 private:
  double min_;
};

class PaddingNode final : public Node {
 public:
  // Insets may be negative: the reported size shrinks while paint makes the child's rectangle
  // larger, so the child sticks out past the box. A bottom inset of -8 on a child 16 high reports
  // 8 and still draws 16.
  PaddingNode(NodePtr child, Insets insets) : child_(std::move(child)), in_(insets) {}
  double idealWidth() const override { return child_->idealWidth() + in_.leading + in_.trailing; }
  double minWidth() const override { return child_->minWidth() + in_.leading + in_.trailing; }
  bool flexWidth() const override { return child_->flexWidth(); }
  bool flexHeight() const override { return child_->flexHeight(); }
  double heightFor(double width) const override {
    return child_->heightFor(std::max(0.0, width - in_.leading - in_.trailing)) + in_.top +
           in_.bottom;
  }
  void paint(QPainter& painter, const QRectF& rect) const override {
    child_->paint(painter, rect.adjusted(in_.leading, in_.top, -in_.trailing, -in_.bottom));
  }

 private:
  NodePtr child_;
  Insets in_;
};

// Claims the width offered while the child keeps its own and is aligned inside. A rigid child 60
// wide, centred in 200, starts at 70.
class StretchNode final : public Node {
 public:
  StretchNode(NodePtr child, Alignment align) : child_(std::move(child)), align_(align) {}
  double idealWidth() const override { return child_->idealWidth(); }
  double minWidth() const override { return child_->minWidth(); }
  bool flexWidth() const override { return true; }
  bool flexHeight() const override { return child_->flexHeight(); }
  double heightFor(double width) const override {
    return child_->heightFor(offeredWidth(*child_, width));
  }
  void paint(QPainter& painter, const QRectF& rect) const override {
    child_->paint(painter, place(*child_, rect, align_));
  }

 private:
  NodePtr child_;
  Alignment align_;
};

class FrameNode final : public Node {
 public:
  FrameNode(NodePtr child, std::optional<double> w, std::optional<double> h, Alignment align)
      : child_(std::move(child)), w_(w), h_(h), align_(align) {}
  double idealWidth() const override { return w_ ? *w_ : child_->idealWidth(); }
  // The minimum equals the fixed width, so a crowded row cannot squeeze the frame.
  double minWidth() const override { return w_ ? *w_ : child_->minWidth(); }
  // A fixed side is no longer flexible, even when the child is; the child then fills the frame and
  // not the parent's room.
  bool flexWidth() const override { return !w_ && child_->flexWidth(); }
  bool flexHeight() const override { return !h_ && child_->flexHeight(); }
  double heightFor(double width) const override {
    if (h_) return *h_;
    return child_->heightFor(offeredWidth(*child_, w_ ? *w_ : width));
  }
  void paint(QPainter& painter, const QRectF& rect) const override {
    // The fixed size counts even if the parent's rectangle is smaller or larger. The box starts at
    // the rectangle's top left corner, and the alignment works inside the box.
    const QRectF box(rect.left(), rect.top(), w_ ? *w_ : rect.width(), h_ ? *h_ : rect.height());
    child_->paint(painter, place(*child_, box, align_));
  }

 private:
  NodePtr child_;
  std::optional<double> w_;
  std::optional<double> h_;
  Alignment align_;
};

class AspectNode final : public Node {
 public:
  // The aspect is width over height. Zero, negative, infinite or NaN values turn into 1, so
  // heightFor has a usable divisor.
  AspectNode(NodePtr child, double aspect, std::optional<double> maxHeight, HAlign align)
      : child_(std::move(child)),
        aspect_(aspect > 0 && std::isfinite(aspect) ? aspect : 1),
        max_(maxHeight),
        align_(align) {}
  double idealWidth() const override { return max_ ? *max_ * aspect_ : 0; }
  bool flexWidth() const override { return true; }
  double heightFor(double width) const override {
    // At a width of 300 and an aspect of 0.75 the height is 400. With a maximum of 200 it is 200,
    // and paint narrows the child to 200 * 0.75 = 150 and aligns it in the width.
    const double h = width / aspect_;
    return max_ ? std::min(h, *max_) : h;
  }
  void paint(QPainter& painter, const QRectF& rect) const override {
    const double h = heightFor(rect.width());
    const double w = std::min(rect.width(), h * aspect_);
    child_->paint(painter, QRectF(alignedX(align_, rect, w), rect.top(), w, h));
  }

 private:
  NodePtr child_;
  double aspect_;
  std::optional<double> max_;
  HAlign align_;
};

// The base alone decides the size. The layer is fitted into the base's rectangle, so an outline or
// a badge changes no layout.
class OverlayNode final : public Node {
 public:
  OverlayNode(NodePtr base, NodePtr layer, Alignment align)
      : base_(std::move(base)), layer_(std::move(layer)), align_(align) {}
  double idealWidth() const override { return base_->idealWidth(); }
  double minWidth() const override { return base_->minWidth(); }
  bool flexWidth() const override { return base_->flexWidth(); }
  bool flexHeight() const override { return base_->flexHeight(); }
  double heightFor(double width) const override { return base_->heightFor(width); }
  void paint(QPainter& painter, const QRectF& rect) const override {
    base_->paint(painter, rect);
    layer_->paint(painter, place(*layer_, rect, align_));
  }

 private:
  NodePtr base_;
  NodePtr layer_;
  Alignment align_;
};

// The layer goes down first and gets the same rectangle as the child, with no placing of its own,
// which suits shapes that fill their box.
class BackgroundNode final : public Node {
 public:
  BackgroundNode(NodePtr child, NodePtr layer)
      : child_(std::move(child)), layer_(std::move(layer)) {}
  double idealWidth() const override { return child_->idealWidth(); }
  double minWidth() const override { return child_->minWidth(); }
  bool flexWidth() const override { return child_->flexWidth(); }
  bool flexHeight() const override { return child_->flexHeight(); }
  double heightFor(double width) const override { return child_->heightFor(width); }
  void paint(QPainter& painter, const QRectF& rect) const override {
    layer_->paint(painter, rect);
    child_->paint(painter, rect);
  }

 private:
  NodePtr child_;
  NodePtr layer_;
};

// ---- Shapes and pictures --------------------------------------------------

// Nodes that take whatever box they are given.
class BoxNode : public Node {
 public:
  // With no size of their own, these nodes add nothing to a measurement, and being flexible both
  // ways they get the full box when placed. A fixed size comes from a frame around them.
  double idealWidth() const override { return 0; }
  double heightFor(double) const override { return 0; }
  bool flexWidth() const override { return true; }
  bool flexHeight() const override { return true; }
};

class FillNode final : public BoxNode {
 public:
  FillNode(Shape shape, Paint paint) : shape_(shape), paint_(std::move(paint)) {}
  void paint(QPainter& painter, const QRectF& rect) const override {
    if (rect.isEmpty()) return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint_.brush(rect));
    if (shape_.kind == ShapeKind::rect) {
      painter.drawRect(rect);
    } else {
      painter.drawPath(shape_.path(rect));
    }
    painter.restore();
  }

 private:
  Shape shape_;
  Paint paint_;
};

class StrokeNode final : public BoxNode {
 public:
  StrokeNode(Shape shape, QColor color, double width, std::vector<double> dash)
      : shape_(shape), color_(color), width_(width), dash_(std::move(dash)) {}
  void paint(QPainter& painter, const QRectF& rect) const override {
    painter.save();
    QPen pen(color_, width_);
    if (!dash_.empty()) {
      // Qt measures dashes in line widths.
      QList<qreal> pattern;
      for (double d : dash_) pattern.push_back(d / width_);
      pen.setDashPattern(pattern);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double half = width_ / 2;
    // A pen paints half its width on either side of the path, so moving the path in by that half
    // keeps the whole line inside the rectangle. The corner radius shrinks with it: 6 with a line
    // of 1 gives 5.5, and the outer edge matches a fill of radius 6.
    const QRectF inside = rect.adjusted(half, half, -half, -half);
    Shape inner = shape_;
    if (inner.kind == ShapeKind::roundedRect) inner.radius = std::max(0.0, inner.radius - half);
    painter.drawPath(inner.path(inside));
    painter.restore();
  }

 private:
  Shape shape_;
  QColor color_;
  double width_;
  std::vector<double> dash_;
};

// Cuts the drawing, not the layout. The clip is intersected with the one already set, so nested
// clips hold together, and restore brings back the outer one.
class ClipNode final : public Node {
 public:
  ClipNode(NodePtr child, Shape shape) : child_(std::move(child)), shape_(shape) {}
  double idealWidth() const override { return child_->idealWidth(); }
  double minWidth() const override { return child_->minWidth(); }
  bool flexWidth() const override { return child_->flexWidth(); }
  bool flexHeight() const override { return child_->flexHeight(); }
  double heightFor(double width) const override { return child_->heightFor(width); }
  void paint(QPainter& painter, const QRectF& rect) const override {
    painter.save();
    painter.setClipPath(shape_.path(rect), Qt::IntersectClip);
    child_->paint(painter, rect);
    painter.restore();
  }

 private:
  NodePtr child_;
  Shape shape_;
};

class PictureNode final : public BoxNode {
 public:
  PictureNode(QImage image, bool fill) : image_(std::move(image)), fill_(fill) {}
  void paint(QPainter& painter, const QRectF& rect) const override {
    if (image_.isNull() || rect.isEmpty()) return;
    const double iw = image_.width();
    const double ih = image_.height();
    // Filling takes the larger scale, fitting the smaller one. A 400 by 200 picture in a 100 by
    // 100 box fills at 0.5 and shows its middle 200 by 200 pixels; fitted at 0.25 it is 100 by 50,
    // centred, with free bands above and below.
    const double scale = fill_ ? std::max(rect.width() / iw, rect.height() / ih)
                               : std::min(rect.width() / iw, rect.height() / ih);
    QRectF source(0, 0, iw, ih);
    QRectF target = rect;
    if (fill_) {
      // Crop the picture to the box instead of clipping.
      const double sw = rect.width() / scale;
      const double sh = rect.height() / scale;
      source = QRectF((iw - sw) / 2, (ih - sh) / 2, sw, sh);
    } else {
      const double w = iw * scale;
      const double h = ih * scale;
      target = QRectF(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h);
    }
    painter.drawImage(target, image_, source);
  }

 private:
  QImage image_;
  bool fill_;
};

// Hands the drawing to a caller's function. Saving and restoring around it keeps its pen, clip or
// transform from reaching the nodes painted next. The function must not be empty, as calling an
// empty std::function throws.
class CanvasNode final : public BoxNode {
 public:
  explicit CanvasNode(std::function<void(QPainter&, const QRectF&)> f) : f_(std::move(f)) {}
  void paint(QPainter& painter, const QRectF& rect) const override {
    painter.save();
    f_(painter, rect);
    painter.restore();
  }

 private:
  std::function<void(QPainter&, const QRectF&)> f_;
};

class EmptyNode final : public Node {
 public:
  EmptyNode(double w, double h) : w_(w), h_(h) {}
  double idealWidth() const override { return w_; }
  double heightFor(double) const override { return h_; }
  void paint(QPainter&, const QRectF&) const override {}

 private:
  double w_;
  double h_;
};

// Three box blurs in a row approximate a Gaussian blur; done in place on a
// premultiplied image.
void boxBlur(QImage& image, int radius) {
  if (radius < 1) return;
  const int w = image.width();
  const int h = image.height();
  // Holds a copy of the row or column being blurred, since the results go straight back into the
  // image while the window still needs the old pixels.
  std::vector<uint32_t> line(static_cast<std::size_t>(std::max(w, h)));
  auto pass = [&](int count, int length, auto pixelAt) {
    for (int i = 0; i < count; ++i) {
      for (int j = 0; j < length; ++j) line[static_cast<std::size_t>(j)] = *pixelAt(i, j);
      uint32_t sum[4] = {0, 0, 0, 0};
      auto channel = [](uint32_t p, int c) { return (p >> (8 * c)) & 0xFF; };
      // Positions outside the line repeat its first or last pixel, so the window always holds 2 *
      // radius + 1 values.
      auto at = [&](int j) { return line[static_cast<std::size_t>(std::clamp(j, 0, length - 1))]; };
      for (int j = -radius; j <= radius; ++j) {
        for (int c = 0; c < 4; ++c) sum[c] += channel(at(j), c);
      }
      const uint32_t size = static_cast<uint32_t>(2 * radius + 1);
      for (int j = 0; j < length; ++j) {
        uint32_t p = 0;
        // The four bytes are averaged alike and rounded down. In a premultiplied image a colour
        // byte does not exceed its alpha, and the same division for both keeps that true after the
        // pass.
        for (int c = 0; c < 4; ++c) p |= (sum[c] / size) << (8 * c);
        *pixelAt(i, j) = p;
        // Slides the window by one: with radius 2, going from pixel 5 to 6 adds pixel 8 and drops
        // pixel 3. The cost per pixel is thus the same for small and large radii. Adding before
        // subtracting keeps the unsigned sum from dipping below zero.
        for (int c = 0; c < 4; ++c) {
          sum[c] += channel(at(j + radius + 1), c);
          sum[c] -= channel(at(j - radius), c);
        }
      }
    }
  };
  for (int round = 0; round < 3; ++round) {
    pass(h, w, [&](int y, int x) { return reinterpret_cast<uint32_t*>(image.scanLine(y)) + x; });
    pass(w, h, [&](int x, int y) { return reinterpret_cast<uint32_t*>(image.scanLine(y)) + x; });
  }
}

// Paints `child` into a transparent layer at the painter's pixel scale,
// `margin` points wider on every side than `rect`.
QImage paintLayer(const Node& child, const QRectF& rect, double scale, double margin) {
  QImage layer(static_cast<int>(std::ceil((rect.width() + 2 * margin) * scale)),
               static_cast<int>(std::ceil((rect.height() + 2 * margin) * scale)),
               QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return layer;
  // Same resolution as the measuring device, so fonts keep the size they were laid out with; the
  // scale enters through the transform alone.
  layer.setDotsPerMeterX(kDotsPerMeter72);
  layer.setDotsPerMeterY(kDotsPerMeter72);
  layer.fill(Qt::transparent);
  QPainter p(&layer);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
  p.scale(scale, scale);
  // The translation comes after the scale call and is therefore in points. It brings the
  // rectangle's corner to (margin, margin), and the child can be painted with its usual rectangle.
  p.translate(margin - rect.left(), margin - rect.top());
  child.paint(p, rect);
  p.end();
  return layer;
}

void drawLayer(QPainter& painter, const QImage& layer, const QRectF& rect, double scale,
               double margin, QPointF offset = {}) {
  painter.save();
  // The reverse of paintLayer: the origin moves to the layer's corner in points, and then the
  // scale is undone, so one layer pixel covers one device pixel.
  painter.translate(rect.topLeft() - QPointF(margin, margin) + offset);
  painter.scale(1 / scale, 1 / scale);
  painter.drawImage(QPointF(0, 0), layer);
  painter.restore();
}

double pixelScale(const QPainter& painter) {
  // The length of a transformed unit step along x, which stays right under rotation. One number
  // stands for both axes, so it fits uniform scaling. Zero turns into 1, since drawLayer divides
  // by it.
  const double s = std::hypot(painter.deviceTransform().m11(), painter.deviceTransform().m12());
  return s > 0 ? s : 1;
}

// Effects pass the layout questions to the child, so adding one does not move anything; a shadow
// may draw outside the rectangle.
class EffectNode : public Node {
 public:
  explicit EffectNode(NodePtr child) : child_(std::move(child)) {}
  double idealWidth() const override { return child_->idealWidth(); }
  double minWidth() const override { return child_->minWidth(); }
  bool flexWidth() const override { return child_->flexWidth(); }
  bool flexHeight() const override { return child_->flexHeight(); }
  double heightFor(double width) const override { return child_->heightFor(width); }

 protected:
  NodePtr child_;
};

class ShadowNode final : public EffectNode {
 public:
  ShadowNode(NodePtr child, QColor color, double radius, double dx, double dy)
      : EffectNode(std::move(child)), color_(color), radius_(radius), dx_(dx), dy_(dy) {}
  void paint(QPainter& painter, const QRectF& rect) const override {
    const double scale = pixelScale(painter);
    // Room for the blur to spread. With radius 2 at scale 2 the margin is 5 points or 10 pixels,
    // while three passes with a radius of 2 pixels reach 6.
    const double margin = radius_ * 2 + 1;
    QImage layer = paintLayer(*child_, rect, scale, margin);
    if (!layer.isNull()) {
      {
        // SourceIn keeps the child's alpha and replaces its colours, which leaves a silhouette in
        // the shadow colour. The block ends this painter before boxBlur writes to the pixels
        // directly.
        QPainter tint(&layer);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(layer.rect(), color_);
      }
      boxBlur(layer, static_cast<int>(std::lround(radius_ * scale / 2)));
      drawLayer(painter, layer, rect, scale, margin, QPointF(dx_, dy_));
    }
    // The child is painted again, sharp and over its shadow, and also when no layer could be made.
    child_->paint(painter, rect);
  }

 private:
  QColor color_;
  double radius_;
  double dx_;
  double dy_;
};

class BlurNode final : public EffectNode {
 public:
  BlurNode(NodePtr child, double radius) : EffectNode(std::move(child)), radius_(radius) {}
  void paint(QPainter& painter, const QRectF& rect) const override {
    if (radius_ <= 0) {
      child_->paint(painter, rect);
      return;
    }
    const double scale = pixelScale(painter);
    // No margin here, so the result ends at the rectangle, and the blur repeats the edge pixels
    // instead of fading out.
    QImage layer = paintLayer(*child_, rect, scale, 0);
    if (layer.isNull()) return;
    boxBlur(layer, static_cast<int>(std::lround(radius_ * scale / 2)));
    drawLayer(painter, layer, rect, scale, 0);
  }

 private:
  double radius_;
};

}  // namespace

// ---- Public constructors ----------------------------------------------------

QPainterPath Shape::path(const QRectF& rect) const {
  QPainterPath path;
  switch (kind) {
    case ShapeKind::rect:
      path.addRect(rect);
      break;
    case ShapeKind::roundedRect: {
      // Limits the radius to half of the shorter side: 20 in a box of 60 by 24 becomes 12.
      const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
      path.addRoundedRect(rect, r, r);
      break;
    }
    case ShapeKind::capsule: {
      const double r = std::min(rect.width(), rect.height()) / 2;
      path.addRoundedRect(rect, r, r);
      break;
    }
    case ShapeKind::circle: {
      // The largest circle that fits, in the middle: in 100 by 40 it is 40 across and starts 30
      // from the left.
      const double d = std::min(rect.width(), rect.height());
      path.addEllipse(QRectF(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d));
      break;
    }
  }
  return path;
}

QBrush Paint::brush(const QRectF& rect) const {
  if (stops.empty()) return QBrush(color);
  // Start and end are fractions of the rectangle. From (0, 0) to (0, 1) in a box with top 50 and
  // height 200, the gradient runs from y 50 to 250.
  QLinearGradient gradient(
      rect.left() + start.x() * rect.width(), rect.top() + start.y() * rect.height(),
      rect.left() + end.x() * rect.width(), rect.top() + end.y() * rect.height());
  for (const auto& stop : stops) gradient.setColorAt(stop.at, stop.color);
  return QBrush(gradient);
}

NodePtr text(std::vector<TextRun> runs, FontSpec font, TextOptions options) {
  return std::make_shared<TextNode>(std::move(runs), font, options);
}
NodePtr text(const QString& content, QColor color, FontSpec font, TextOptions options) {
  return text(std::vector<TextRun>{{content, color, std::nullopt}}, font, options);
}
NodePtr glyph(const char* name, double size, QColor color) {
  return std::make_shared<GlyphNode>(name, size, color);
}
NodePtr label(const char* glyphName, const QString& title, QColor color, FontSpec font) {
  // The gap grows with the font: at size 12 it is 3.6, rounded to 4. The title is held to one
  // line.
  return hstack(VAlign::center, std::round(font.size * 0.3),
                {glyph(glyphName, font.size, color), text(title, color, font, {1})});
}
NodePtr vstack(HAlign align, double spacing, Nodes children) {
  return std::make_shared<VStackNode>(align, spacing, std::move(children));
}
NodePtr hstack(VAlign align, double spacing, Nodes children) {
  return std::make_shared<HStackNode>(align, spacing, std::move(children));
}
NodePtr zstack(Alignment align, Nodes layers) {
  return std::make_shared<ZStackNode>(align, std::move(layers));
}
NodePtr spacer(double minLength) {
  return std::make_shared<SpacerNode>(minLength);
}
// Unlike the stacks, which drop null children, the wrappers around a single child use it without a
// check, so it must not be null.
NodePtr padding(NodePtr child, Insets insets) {
  return std::make_shared<PaddingNode>(std::move(child), insets);
}
NodePtr stretch(NodePtr child, Alignment align) {
  return std::make_shared<StretchNode>(std::move(child), align);
}
NodePtr frame(NodePtr child, std::optional<double> width, std::optional<double> height,
              Alignment align) {
  return std::make_shared<FrameNode>(std::move(child), width, height, align);
}
NodePtr aspectBox(NodePtr child, double aspect, std::optional<double> maxHeight, HAlign align) {
  return std::make_shared<AspectNode>(std::move(child), aspect, maxHeight, align);
}
NodePtr overlay(NodePtr base, NodePtr layer, Alignment align) {
  return std::make_shared<OverlayNode>(std::move(base), std::move(layer), align);
}
NodePtr background(NodePtr child, NodePtr layer) {
  return std::make_shared<BackgroundNode>(std::move(child), std::move(layer));
}
NodePtr fill(Shape shape, Paint paint) {
  return std::make_shared<FillNode>(shape, std::move(paint));
}
NodePtr stroke(Shape shape, QColor color, double lineWidth, std::vector<double> dash) {
  return std::make_shared<StrokeNode>(shape, color, lineWidth, std::move(dash));
}
NodePtr clip(NodePtr child, Shape shape) {
  return std::make_shared<ClipNode>(std::move(child), shape);
}
NodePtr picture(QImage image, bool fill) {
  return std::make_shared<PictureNode>(std::move(image), fill);
}
NodePtr canvas(std::function<void(QPainter&, const QRectF&)> paint) {
  return std::make_shared<CanvasNode>(std::move(paint));
}
NodePtr shadow(NodePtr child, QColor color, double radius, double dx, double dy) {
  return std::make_shared<ShadowNode>(std::move(child), color, radius, dx, dy);
}
NodePtr blur(NodePtr child, double radius) {
  return std::make_shared<BlurNode>(std::move(child), radius);
}
NodePtr empty(double width, double height) {
  return std::make_shared<EmptyNode>(width, height);
}

// Measures the tree first, as the height follows from the width, then paints it. A height that is
// negative, not finite or too large gives a null image, so callers have to test for it.
QImage renderNode(const Node& node, double width, double scale, QColor backgroundColor) {
  const double height = node.heightFor(width);
  if (!std::isfinite(height) || height < 0) return {};
  // Kept as a double until the limit is checked, since casting an out-of-range value to int is
  // undefined. At scale 2 the limit of 32767 pixels is reached at about 16383 points.
  const double pixelsHigh = std::ceil(height * scale);
  // QImage's own limit; taller frames are refused rather than overflowing.
  if (pixelsHigh > 32767) return {};
  QImage image(static_cast<int>(std::ceil(width * scale)),
               std::max(1, static_cast<int>(pixelsHigh)), QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.setDotsPerMeterX(kDotsPerMeter72);
  image.setDotsPerMeterY(kDotsPerMeter72);
  image.fill(backgroundColor);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
  painter.scale(scale, scale);
  // The rectangle is in points; the painter's scale turns it into pixels, and the effects read
  // that scale back through pixelScale.
  node.paint(painter, QRectF(0, 0, width, height));
  painter.end();
  return image;
}

}  // namespace larkwell::layout
