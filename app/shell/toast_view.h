#pragma once
// The short message at the bottom of the main window's detail column after an
// action: a check mark and the message, or a warning triangle and an error in
// the failed colour, on a capsule; a long message wraps within the window and
// the capsule grows with its lines. It fades and slides in from the bottom
// edge, a new toast replaces the shown one, and a click clears it at once. The
// model clears it after its time.

#include <QPointer>
#include <QWidget>

#include "app/shell/shell_context.h"

class QLabel;
class QPropertyAnimation;

namespace larkwell {

class ToastView final : public QWidget {
  Q_OBJECT
 public:
  // Which toasts a window shows: those raised while it is the active window
  // (the settings window), or also those raised while no window with a toast
  // view of its own is active (the main window, the toasts' usual place).
  enum class Scope { ownWindow, main };

  // Placed over `host`, at its bottom edge; follows its size. The capsule
  // wraps its message within the host's width.
  //
  // A widget inside the host that the toast must leave readable (a bar of
  // actions along the bottom) sets this property to true: while it is shown
  // the toast rises above it.
  static constexpr const char* kKeepClearProperty = "toastKeepsClear";
  ToastView(ShellContext& context, QWidget* host, Scope scope = Scope::main);

  QString message() const;
  bool isError() const { return isError_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void place();
  // Whether the label is lower than its lines.
  bool cutsLines() const;
  bool claims() const;
  void fadeOut();

  ShellContext& context_;
  QWidget* host_;
  Scope scope_;
  QWidget* glyph_ = nullptr;
  QLabel* label_;
  bool isError_ = false;
  std::string shownId_;
  QPointer<QPropertyAnimation> animation_;
  QPointer<QPropertyAnimation> slide_;
};

}  // namespace larkwell
