/*
 * Records the window in use from a GUI-thread timer and hands pictures, mask rectangles and the
 * screen name to a recorder. start() queues the capture's creation on the application's thread and
 * returns a handle that shares the recorder and screen name with it. From then on an
 * application-wide event filter supplies clicks, the last activated window and visibility changes,
 * and the last of these pause or resume the timer through updateHidden().
 */
#include "app/replay/replay_capture.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/replay/replay_masking.h"
#include "app/replay/replay_render.h"

namespace larkwell {

namespace {

// The QPointer clears itself when the capture is destroyed, so shared() then gives null and not a
// dangling pointer.
QPointer<ReplayCapture>& sharedCapture() {
  static QPointer<ReplayCapture> capture;
  return capture;
}

// Wall-clock seconds since the epoch; frames and touches both take their time from here, so they
// can be ordered against each other.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The windows a person works in (not tooltips, menus or splash screens).
bool isWorkWindow(const QWidget& widget) {
  const Qt::WindowType type = widget.windowType();
  return widget.isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

// The native handle is null until the window has been created, so it is checked before
// isExposed().
bool recordable(const QWidget* window) {
  return window && window->isVisible() && !window->isMinimized() && window->windowHandle() &&
         window->windowHandle()->isExposed();
}

// What the kit keeps of a started replay.
class Handle final : public telvar::ReplayCapture {
 public:
  Handle(std::shared_ptr<ReplayRecorder> recorder, std::shared_ptr<ReplayScreen> screen)
      : recorder_(std::move(recorder)), screen_(std::move(screen)) {}
  // Only the recorder is detached from the client here; the capture object stays alive as a child
  // of the application.
  ~Handle() override { recorder_->detach(); }
  void setScreen(const std::string& name) override { screen_->set(name); }

 private:
  std::shared_ptr<ReplayRecorder> recorder_;
  std::shared_ptr<ReplayScreen> screen_;
};

// Reports a screen each time its view is shown by the application.
class ScreenReporter final : public QObject {
 public:
  // Being a child of the view, the reporter goes away with it. The kit is held by reference and
  // must outlive the view.
  ScreenReporter(QWidget& view, std::string name, Json props, telvar::Telvar& kit)
      : QObject(&view), name_(std::move(name)), props_(std::move(props)), kit_(kit) {
    view.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and do not count as a new screen.
    if (event->type() == QEvent::Show && !event->spontaneous()) kit_.screen(name_, props_);
    return false;
  }

 private:
  std::string name_;
  Json props_;
  telvar::Telvar& kit_;
};

}  // namespace

void ReplayScreen::set(std::string name) {
  std::lock_guard guard(mutex_);
  name_ = std::move(name);
}

std::string ReplayScreen::get() const {
  std::lock_guard guard(mutex_);
  return name_;
}

ReplayCapture::ReplayCapture(std::shared_ptr<ReplayRecorder> recorder,
                             std::shared_ptr<ReplayScreen> screen, QObject* parent)
    : QObject(parent),
      recorder_(std::move(recorder)),
      screen_(std::move(screen)),
      config_(recorder_->config()) {
  // Seconds become whole milliseconds with a floor of 100: a delay of 0.05 gives 100, and 2.0
  // gives 2000.
  timer_.setInterval(int(std::lround(std::max(config_.throttleDelay, 0.1) * 1000)));
  connect(&timer_, &QTimer::timeout, this, &ReplayCapture::tick);
}

ReplayCapture::~ReplayCapture() {
  // A capture made by start() is a child of the application and may be destroyed while that is
  // itself being torn down, when qApp is already null.
  if (installed_ && qApp) qApp->removeEventFilter(this);
}

std::shared_ptr<telvar::ReplayCapture> ReplayCapture::start(telvar::Client& client) {
  auto recorder = std::make_shared<ReplayRecorder>(client.config().replay, &client);
  auto screen = std::make_shared<ReplayScreen>();
  // Without an application object no capture is made, but the caller still gets a working handle.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // The queued call runs only once the event loop reaches it, so shared() does not show the new
    // capture right after start() returns. The lambda holds its own shared pointers, so dropping
    // the handle before then is harmless to it.
    QMetaObject::invokeMethod(
        app,
        [recorder, screen] {
          if (ReplayCapture* earlier = sharedCapture()) earlier->deleteLater();
          auto* capture = new ReplayCapture(recorder, screen, qApp);
          sharedCapture() = capture;
          capture->install();
        },
        Qt::QueuedConnection);
  }
  return std::make_shared<Handle>(std::move(recorder), std::move(screen));
}

ReplayCapture* ReplayCapture::shared() {
  return sharedCapture();
}

void ReplayCapture::install() {
  // A second run would connect the state signal again and reset the dedupe twice per activation.
  if (installed_) return;
  installed_ = true;
  // One filter sees the windows' clicks, activations and visibility changes.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) recorder_->resetDedupe();
  });
  // A window activated before the filter was installed sent its event unseen, so the current one
  // is noted here.
  if (QWidget* active = QApplication::activeWindow()) lastActive_ = active;
  // resume() starts the timer whatever is on screen; updateHidden() then stops it again if no work
  // window shows.
  resume();
  updateHidden();
}

void ReplayCapture::resume() {
  if (timer_.isActive()) return;
  recorder_->resetDedupe();
  timer_.start();
  // The first attempt comes from the event loop at once, not a whole interval later.
  QTimer::singleShot(0, this, &ReplayCapture::tick);
}

void ReplayCapture::pause() {
  timer_.stop();
  recorder_->flushTouches();
}

bool ReplayCapture::applicationHidden() {
  const auto windows = QApplication::topLevelWidgets();
  // With no work windows at all this is true as well, so an application showing only a tooltip
  // counts as hidden.
  return std::none_of(windows.begin(), windows.end(), [](const QWidget* w) {
    return isWorkWindow(*w) && w->isVisible() && !w->isMinimized();
  });
}

void ReplayCapture::updateHidden() {
  // Cleared first, so that an event arriving from here on can queue another check.
  hiddenCheckPending_ = false;
  const bool hidden = applicationHidden();
  if (hidden && running())
    pause();
  else if (!hidden && !running())
    resume();
}

QWidget* ReplayCapture::targetWindow() const {
  QWidget* window = QApplication::activeWindow();
  // No window is active while another application has the focus; the first visible main window is
  // then used.
  if (!window) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<QMainWindow*>(top) && top->isVisible()) {
        window = top;
        break;
      }
  }
  if (!window && lastActive_ && lastActive_->isVisible()) window = lastActive_;
  // The check applies to the final choice only: an active window that is not exposed gives null
  // and does not fall back to another.
  return recordable(window) ? window : nullptr;
}

void ReplayCapture::tick() {
  const double now = nowSeconds();
  if (applicationHidden()) return;
  // The throttle comes before any masking or rendering work.
  if (!recorder_->wantsFrame(now)) return;
  QWidget* window = targetWindow();
  if (!window || window->width() < 1 || window->height() < 1) return;
  ReplayFrame frame;
  frame.masks = ReplayMasking::rects(*window, config_);
  const QColor background = ReplayRender::background(*window);
  auto picture = ReplayRender::best(*window, background, now);
  if (!picture) return;
  // Transparent parts of the picture show the background when composed.
  frame.image = std::move(*picture);
  // The size is the widget's logical one, the unit the masks are in, and not that of the picture.
  frame.width = window->width();
  frame.height = window->height();
  frame.screen = screen_->get();
  frame.at = now;
  frame.background = background;
  recorder_->submit(std::move(frame));
}

bool ReplayCapture::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      // The window receives each click once, before the widget under it.
      auto* window = qobject_cast<QWindow*>(watched);
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (!window || mouse->button() != Qt::LeftButton) break;
      QWidget* target = targetWindow();
      // A click in another window is dropped, because its position would mean nothing on the
      // recorded picture.
      if (!target || target->windowHandle() != window) break;
      const QPointF at = target->mapFromGlobal(mouse->globalPosition());
      recorder_->touch(at.x(), at.y(), event->type() == QEvent::MouseButtonPress, nowSeconds());
      break;
    }
    case QEvent::WindowActivate:
      if (auto* widget = qobject_cast<QWidget*>(watched); widget && isWorkWindow(*widget))
        lastActive_ = widget;
      break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      if (auto* widget = qobject_cast<QWidget*>(watched);
          widget && widget->isWindow() && !hiddenCheckPending_) {
        // Decided once the change has taken effect.
        hiddenCheckPending_ = true;
        QTimer::singleShot(0, this, &ReplayCapture::updateHidden);
      }
      break;
    default:
      break;
  }
  // The filter only observes; returning true would keep the event from its receiver.
  return false;
}

void telvarScreen(QWidget& view, const std::string& name, const Json& props, telvar::Telvar& kit) {
  // The view owns the reporter. Calling this twice for one view installs two reporters, and each
  // reports on every show.
  new ScreenReporter(view, name, props, kit);
}

}  // namespace larkwell
