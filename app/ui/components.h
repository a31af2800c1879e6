#pragma once
// The small components that give the views their look: a post status label, a
// network mark (glyph or monogram on a tinted tile), an overlapping stack of
// marks, a network badge, a titled panel section, a capsule tag, an empty-state
// panel, an outlier-score badge, the prominent button and the brand mark.
// Each takes its colours and fonts from the tokens, resolves its colour pairs
// from its own palette when it paints, and names itself for assistive
// technology. Texts they are given are shown as plain text. Built and drawn
// on the main thread.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/ui/presentation.h"
#include "app/ui/tokens.h"
#include "core/contract/enums.h"
#include "core/contract/post.h"

namespace larkwell {

// A colour given to a component: a status tone, a light/dark pair, or one
// colour in both appearances.
class ComponentColor {
 public:
  ComponentColor(Tone tone) : tone_(tone) {}       // NOLINT: a tone is a colour
  ComponentColor(ColorPair pair) : pair_(pair) {}  // NOLINT
  static ComponentColor fixed(QColor color) {
    ComponentColor out(Tone::neutral);
    out.fixed_ = color;
    return out;
  }
  QColor resolve(const QPalette& palette) const;

 private:
  Tone tone_ = Tone::neutral;
  std::optional<ColorPair> pair_;
  std::optional<QColor> fixed_;
};

// A glyph (or, without one, a 6-point dot) and a text in one colour, in the
// strong caption font; never truncated or wrapped.
class StatusLabel final : public QWidget {
  Q_OBJECT
 public:
  StatusLabel(const QString& text, ComponentColor color, const char* glyph = nullptr,
              QWidget* parent = nullptr);
  explicit StatusLabel(PostStatus status, QWidget* parent = nullptr);

  QString text() const { return text_; }
  bool hasGlyph() const { return glyph_ != nullptr; }
  QColor color() const { return color_.resolve(palette()); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  ComponentColor color_;
  const char* glyph_;
};

// A network's glyph (or monogram) on a rounded tile in the network's colours,
// or bare: the glyph alone in the secondary colour. Named by the network's
// display name.
class NetworkMark : public QWidget {
  Q_OBJECT
 public:
  NetworkMark(Network network, double size, bool bare = false, QWidget* parent = nullptr);

  Network network() const { return network_; }
  bool isBare() const { return bare_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Paints a mark of `size` with its top-left corner at `origin`.
  static void paintMark(QPainter& painter, Network network, QPointF origin, double size, bool bare,
                        const QPalette& palette);
  // The same mark drawn stroke by stroke, never from a kept image (tests
  // compare the two).
  static void TEST_paintDrawn(QPainter& painter, Network network, QPointF origin, double size,
                              bool bare, const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Network network_;
  double size_;
  bool bare_;
};

// Exactly a framed mark.
class NetworkBadge final : public NetworkMark {
  Q_OBJECT
 public:
  NetworkBadge(Network network, double size, QWidget* parent = nullptr)
      : NetworkMark(network, size, false, parent) {}
};

// The first `limit` networks as framed marks overlapping by 22 % of their
// size, each ringed in the window colour; named by all the networks, drawn
// or not.
class NetworkMarkStack final : public QWidget {
  Q_OBJECT
 public:
  NetworkMarkStack(std::vector<Network> networks, double size, int limit,
                   QWidget* parent = nullptr);

  int drawnCount() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Network> networks_;
  double size_;
  int limit_;
};

// A section of a panel: a header (title, then the accessory at the trailing
// end) over the content, 8 points apart. The widgets given become its
// children.
class PanelSection final : public QWidget {
  Q_OBJECT
 public:
  PanelSection(const QString& title, QWidget* accessory, QWidget* content,
               QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }

 private:
  QLabel* title_;
};

// A capsule with a glyph and a text in one colour, on a faint fill of it.
class Tag final : public QWidget {
  Q_OBJECT
 public:
  Tag(const QString& text, ComponentColor color, const char* glyph = nullptr,
      QWidget* parent = nullptr);

  QString text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  ComponentColor color_;
  const char* glyph_;
};

// A plain text wrapped over as many lines as it needs, at most `maxWidth`
// wide. A column asks a widget's height for the column's width, while an
// aligned wrapping label gets only its size hint's width: this one takes the
// height its lines need at the width it really gets. With a maximum width, put
// it in the column centred (Qt::AlignHCenter); without, across the column.
class WrappedText final : public QLabel {
  Q_OBJECT
 public:
  explicit WrappedText(const QString& text, int maxWidth = QWIDGETSIZE_MAX,
                       QWidget* parent = nullptr);
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
};

// A one-line plain text whose digits each take the advance of the widest
// digit, so that times and counts in a column line up.
class TabularLabel final : public QLabel {
  Q_OBJECT
 public:
  explicit TabularLabel(const QString& text = {}, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// What a view shows when it has nothing: a glyph and a title, a message, and
// one button that runs `action`.
class EmptyState final : public QWidget {
  Q_OBJECT
 public:
  EmptyState(const QString& title, const char* glyph, const QString& message,
             const QString& actionTitle, std::function<void()> action, QWidget* parent = nullptr);
  QPushButton* button() const { return button_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void colourMessage();
  QLabel* message_;
  QPushButton* button_;
};

// An outlier score (views or likes over the account's usual figure) as
// "2.4×" on a capsule: green from 1, bold and stronger from 3; nothing at all
// without a score.
class OutlierBadge final : public QWidget {
  Q_OBJECT
 public:
  explicit OutlierBadge(std::optional<double> score, QWidget* parent = nullptr);

  void setScore(std::optional<double> score);
  std::optional<double> score() const { return score_; }
  // The text's colour, weight and the capsule's opacity for the score.
  QColor textColor() const;
  QFont::Weight weight() const;
  double fillOpacity() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static const QString kHelp;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font() const;
  std::optional<double> score_;
};

// The prominent action of a view: a button filled with the accent
// (DS::Palette::accentFill), its title and glyph in the accent's text
// colour, at the contrast text needs in either appearance. The style's own
// button would lighten and wash out the fill it is given.
class ProminentButton final : public QPushButton {
  Q_OBJECT
 public:
  ProminentButton(const QString& text, const char* glyph = nullptr, QWidget* parent = nullptr);

  // The colours it draws with, for its palette and state.
  QColor fillColor() const;
  QColor textColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;  // as shown: the button's text escapes its ampersands
  const char* glyph_;
};

// The brand mark: the brand's art in ink on a lime tile. Decorative.
class BrandMark final : public QWidget {
  Q_OBJECT
 public:
  explicit BrandMark(double size, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
};

// One glyph of the icon font; decorative, as the text beside it says what it
// means.
class GlyphIcon final : public QWidget {
  Q_OBJECT
 public:
  GlyphIcon(const char* glyph, double size, ComponentColor color, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const char* glyph_;
  double size_;
  ComponentColor color_;
};

}  // namespace larkwell
