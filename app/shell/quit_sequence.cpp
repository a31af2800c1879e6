/*
 * Turns signals, the end of the session and quit events into one call to request, which works in
 * stages. A signal handler writes one byte to a socket pair, and a notifier on the main thread
 * reads it and makes the request. That closes dialogs and queues the stop for a later pass of the
 * event loop; the stop's callback then leads to the exit. The socket pair and the saved signal
 * actions are process-wide, so one sequence at a time owns them.
 */
#include "app/shell/quit_sequence.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace larkwell {

namespace {

constexpr std::array kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe from the signal handler to the main thread: [0] read, [1] write.
int gSignalPipe[2] = {-1, -1};
struct sigaction gPrevious[kQuitSignals.size()];

// Restricted to what a signal handler may do: write is async-signal-safe, and errno is put back
// because the interrupted code may be about to read it.
void onQuitSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // Nothing to do when the pipe is full: a quit is already waiting.
  [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

QuitSequence::QuitSequence(Stop stop, QObject* parent)
    : QuitSequence(
          std::move(stop), [] { QCoreApplication::exit(0); }, parent) {}

QuitSequence::QuitSequence(Stop stop, Exit exit, QObject* parent)
    : QObject(parent), stop_(std::move(stop)), exit_(std::move(exit)) {}

QuitSequence::~QuitSequence() {
  *alive_ = false;
  if (!handlersInstalled_) return;
  // The previous handlers return before the descriptors close, so a late signal cannot write to a
  // closed one. The notifier goes before the descriptor it watches.
  for (size_t i = 0; i < kQuitSignals.size(); ++i)
    sigaction(kQuitSignals[i], &gPrevious[i], nullptr);
  signalNotifier_.reset();
  ::close(gSignalPipe[0]);
  ::close(gSignalPipe[1]);
  gSignalPipe[0] = gSignalPipe[1] = -1;
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void QuitSequence::installHandlers() {
  if (handlersInstalled_ || gSignalPipe[0] != -1) return;
  // Non-blocking on both ends: the handler must not hang on a full buffer, and the reading loop
  // relies on a failed read to end.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0) {
    qWarning("Larkwell: quit signals cannot be caught: %s", strerror(errno));
  } else {
    signalNotifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    connect(signalNotifier_.get(), &QSocketNotifier::activated, this, &QuitSequence::readSignal);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kQuitSignals.size(); ++i) {
      sigaction(kQuitSignals[i], &action, &gPrevious[i]);
    }
  }
  handlersInstalled_ = true;
  auto* app = QCoreApplication::instance();
  app->installEventFilter(this);
  if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
    connect(gui, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { request(); });
  }
}

void QuitSequence::readSignal() {
  char bytes[16];
  // Empties the socket, so several waiting signals become one request and leftover bytes do not
  // wake the notifier again.
  while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
  }
  request();
}

// A filter on the application object sees events for other objects too, hence the check on the
// watched object.
bool QuitSequence::eventFilter(QObject* watched, QEvent* event) {
  // QCoreApplication::quit() and the platform's quit requests arrive as this
  // event; the sequence ends the event loop itself once the core has stopped.
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
    request();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void QuitSequence::request() {
  if (requested_) return;
  // Set before the dialogs close, because rejecting one can run code that asks to quit again.
  requested_ = true;
  closeDialogs();
  // Dialogs run nested event loops: the stop starts once they have returned.
  QTimer::singleShot(0, this, [this, alive = alive_] {
    if (*alive) stopCore();
  });
}

void QuitSequence::closeDialogs() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (auto* popup = QApplication::activePopupWidget()) popup->close();
  for (auto* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
      dialog->reject();
    } else if (widget->isVisible() && widget->windowType() == Qt::Popup) {
      widget->close();
    }
  }
}

void QuitSequence::stopCore() {
  Q_EMIT stopping();
  if (!stop_) {
    exitApplication();
    return;
  }
  // The callback may come after this object is gone; its own copy of the shared flag then turns
  // the call into nothing.
  stop_([this, alive = alive_] {
    if (*alive) exitApplication();
  });
}

void QuitSequence::exitApplication() {
  if (finished_) return;
  finished_ = true;
  Q_EMIT finished();
  exit_();
}

}  // namespace larkwell
