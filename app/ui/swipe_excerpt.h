#pragma once
// The one-block summary of a saved post, shown wherever a post or a draft came
// from one (the post inspector, the composer's "Source"): the network's mark,
// "@handle" with the outlier badge, and the start of the text on at most three
// lines, cut at the end with "…". A cut never falls inside a user-perceived
// character (an emoji sequence, a letter with its marks). The excerpt has no
// actions; `SwipeExcerptButton` makes it clickable.

#include <QAbstractButton>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QWidget>

#include "core/contract/research.h"

namespace larkwell {

// `text` as it fits in `lines` lines `width` wide in `font`: the whole text
// when it fits, otherwise its longest start of whole user-perceived characters
// followed by "…" that does. Line breaks in the text are kept.
QString fitToLines(const QString& text, const QFont& font, double width, int lines);

// How `text` wraps at `width`: its number of lines and its last line's width.
struct WrappedExtent {
  int lines = 0;
  double lastWidth = 0;
};
WrappedExtent wrappedExtent(const QString& text, const QFont& font, double width);
// Draws `text` from the top of `rect`, wrapped as fitToLines and wrappedExtent
// wrap it, in the painter's pen.
void drawWrapped(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font);

// Wrapped text of at most a number of lines, cut with fitToLines at its width.
class LineLimitedText final : public QWidget {
  Q_OBJECT
 public:
  LineLimitedText(QString text, const QFont& font, int lines, QWidget* parent = nullptr);
  const QString& fullText() const { return full_; }
  // The text as drawn at the current width.
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString fitted(int width) const;

  QString full_;
  int lines_;
  mutable int cachedWidth_ = -1;
  mutable QString cached_;
};

class SwipeExcerpt final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLines = 3;
  explicit SwipeExcerpt(SwipeItem swipe, QWidget* parent = nullptr);

  const SwipeItem& swipe() const { return swipe_; }
  // What assistive technology reads: "@handle, 2.4×: text".
  static QString accessibleText(const SwipeItem& swipe);
  LineLimitedText* body() const { return body_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SwipeItem swipe_;
  LineLimitedText* body_;
};

// A plain (borderless) button whose label is an excerpt.
class SwipeExcerptButton final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SwipeExcerptButton(SwipeItem swipe, QWidget* parent = nullptr);
  SwipeExcerpt* excerpt() const { return excerpt_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SwipeExcerpt* excerpt_;
};

}  // namespace larkwell
