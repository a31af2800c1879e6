#pragma once
// QuitSequence: the one way the application ends. A quit from the menu, the
// tray, SIGTERM, SIGINT, SIGHUP, the session manager or the platform's own
// quit event runs the same steps: open dialogs and popups are closed, then
// (once their nested event loops have unwound) the core is stopped while the
// event loop keeps running, and only when the stop has finished does the
// application exit. A request made while one is under way changes nothing,
// so a second signal never starts a second stop.
//
// Threads: made and used on the main thread; the signal handlers only write a
// byte to a pipe that the main thread reads.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace larkwell {

class QuitSequence final : public QObject {
  Q_OBJECT

 public:
  // Stops the core and calls `done` on the main thread once it has stopped.
  // Empty when there is nothing to stop: the application then exits at once.
  using Stop = std::function<void(std::function<void()> done)>;

  // Ends the event loop; the application's is QCoreApplication::exit(0).
  using Exit = std::function<void()>;

  explicit QuitSequence(Stop stop, QObject* parent = nullptr);
  QuitSequence(Stop stop, Exit exit, QObject* parent = nullptr);
  ~QuitSequence() override;
  QuitSequence(const QuitSequence&) = delete;
  QuitSequence& operator=(const QuitSequence&) = delete;

  // Routes every other way to quit into request(): the termination signals,
  // the session manager's end of session and QCoreApplication::quit() (the
  // platform's quit event). At most one sequence installs them at a time.
  void installHandlers();

  // Starts the sequence; does nothing once started.
  void request();
  bool isRequested() const { return requested_; }
  // True once the core has stopped and the exit was asked for.
  bool isFinished() const { return finished_; }

 Q_SIGNALS:
  // The core is being stopped.
  void stopping();
  // The core has stopped; the event loop exits next.
  void finished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void closeDialogs();
  void stopCore();
  void exitApplication();
  void readSignal();

  Stop stop_;
  Exit exit_;
  bool requested_ = false;
  bool finished_ = false;
  bool handlersInstalled_ = false;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
  // Whether this object is still alive when a queued step runs.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace larkwell
