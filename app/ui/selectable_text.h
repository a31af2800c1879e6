#pragma once
// A read-only block of plain text that wraps to its width, also inside a long
// word or path, grows to show every line, and can be selected and copied: an
// error a person may need to read whole or paste into a report.

#include <QTextEdit>

namespace larkwell {

class SelectableText final : public QTextEdit {
  Q_OBJECT
 public:
  // `idealWidth`: the width it asks for when the text is longer.
  SelectableText(const QString& text, int idealWidth, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int idealWidth_;
};

}  // namespace larkwell
