#include "app/ui/screen_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace larkwell {

QRect keptWithin(const QRect& wanted, const QRect& available) {
  if (available.isEmpty()) return wanted;
  QRect out(wanted.topLeft(), wanted.size().boundedTo(available.size()));
  out.moveLeft(std::clamp(out.left(), available.left(), available.right() - out.width() + 1));
  out.moveTop(std::clamp(out.top(), available.top(), available.bottom() - out.height() + 1));
  return out;
}

QRect availableArea(const QPoint& at, const QWidget* widget) {
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen && widget) screen = widget->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void showOnScreen(QWidget* popup, const QPoint& topLeft) {
  const auto keep = [popup](const QPoint& at) {
    const QRect wanted(at, popup->size());
    const QRect kept = keptWithin(wanted, availableArea(wanted.center(), popup));
    if (kept.size() != popup->size()) popup->resize(kept.size());
    if (kept.topLeft() != popup->pos()) popup->move(kept.topLeft());
  };
  keep(topLeft);
  popup->show();
  // Shown, its style's frame and its layout may have made it larger.
  keep(popup->pos());
}

void fitOnScreen(QWidget* window) {
  // The frame a window manager adds is outside geometry(); once shown, the
  // frame is kept within too. A window that was never placed keeps the
  // placement of the window system, only its size is bounded.
  const QRect frame = window->isVisible() ? window->frameGeometry() : window->geometry();
  const QSize chrome = frame.size() - window->size();
  const QRect kept = keptWithin(frame, availableArea(frame.center(), window));
  const QSize inner = kept.size() - chrome;
  if (inner != window->size()) window->resize(inner);
  const bool placed = window->isVisible() || window->testAttribute(Qt::WA_Moved);
  if (placed && kept.topLeft() != frame.topLeft()) window->move(kept.topLeft());
}

namespace {

// Refits its window at the first move or resize that shows a frame, then
// goes: later moves are the person's.
class FrameWatch final : public QObject {
 public:
  static constexpr const char* kName = "_lw_frameWatch";
  explicit FrameWatch(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QLatin1String(kName));
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        window_->isVisible() && window_->frameGeometry() != window_->geometry()) {
      window_->removeEventFilter(this);
      fitOnScreen(window_);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* window_;
};

}  // namespace

void fitOnceFramed(QWidget* window) {
  if (window->frameGeometry() != window->geometry()) return;
  if (window->findChild<QObject*>(QLatin1String(FrameWatch::kName), Qt::FindDirectChildrenOnly))
    return;
  new FrameWatch(window);
}

void placeOver(QWidget* sheet, const QWidget* window) {
  const QRect over = window->frameGeometry();
  const QSize chrome = sheet->frameGeometry().size() - sheet->size();
  QRect wanted(QPoint(), sheet->size() + chrome);
  wanted.moveCenter(over.center());
  const QRect kept = keptWithin(wanted, availableArea(over.center(), window));
  if (kept.size() != wanted.size()) sheet->resize(kept.size() - chrome);
  if (kept.topLeft() != sheet->pos()) sheet->move(kept.topLeft());
}

}  // namespace larkwell
