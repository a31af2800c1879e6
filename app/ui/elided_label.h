#pragma once
// A one-line label that shows as much of its text as its width allows and
// ends it with "…" when cut. The text is always plain (outside text never
// renders as HTML); the whole text stays the label's accessible name, so a
// screen reader reads what the eye cannot.

#include <QLabel>
#include <QString>

namespace larkwell {

class ElidedLabel final : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // The text, shown cut to the label's width.
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }

  // The whole text's width (up to the maximum width); at least a few
  // characters' room when the layout squeezes it.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString full_;
};

}  // namespace larkwell
