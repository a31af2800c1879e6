#pragma once
// Two layout pieces of the post window: PinnedFooterScroll, a vertical scroll
// area whose footer stays pinned to its bottom edge while the content scrolls
// above it, and PostWindowSize, the window's minimum and ideal size. Neither
// keeps state or touches the model.

#include <QSize>
#include <QWidget>

class QScrollArea;

namespace larkwell {

namespace PostWindowSize {
inline constexpr QSize minimum{820, 600};
inline constexpr QSize ideal{860, 720};
}  // namespace PostWindowSize

// The content scrolls, starting at its top; the footer sits under the scroll
// area at its full width, so it stays at the bottom edge however short the
// content, and the content's last part scrolls into view just above it. The
// widgets given become its children.
class PinnedFooterScroll final : public QWidget {
  Q_OBJECT
 public:
  PinnedFooterScroll(QWidget* content, QWidget* footer, QWidget* parent = nullptr);

  QScrollArea* scrollArea() const { return scroll_; }
  QWidget* content() const { return content_; }
  QWidget* footer() const { return footer_; }

 private:
  QScrollArea* scroll_;
  QWidget* content_;
  QWidget* footer_;
};

}  // namespace larkwell
