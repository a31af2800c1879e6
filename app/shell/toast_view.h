#pragma once
// The short message at the bottom of the main window's detail column after an
// action: a check mark and the message, or a warning triangle and an error in
// the failed colour, on a capsule. It fades and slides in from the bottom
// edge, a new toast replaces the shown one, and a click clears it at once.
// The model clears it after its time.

#include <QPointer>
#include <QWidget>

#include "app/shell/shell_context.h"

class QLabel;
class QPropertyAnimation;

namespace larkwell {

class ToastView final : public QWidget {
  Q_OBJECT
 public:
  // Placed over `host`, at its bottom edge; follows its size.
  ToastView(ShellContext& context, QWidget* host);

  QString message() const;
  bool isError() const { return isError_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void place();

  ShellContext& context_;
  QWidget* host_;
  QWidget* glyph_ = nullptr;
  QLabel* label_;
  bool isError_ = false;
  std::string shownId_;
  QPointer<QPropertyAnimation> animation_;
};

}  // namespace larkwell
