#pragma once
// The GUI-thread half of session replay. ReplayCapture records the window the
// user works in on a timer: each tick that the recorder wants a frame for
// finds the rectangles to hide (ReplayMasking), takes a picture of the window
// (ReplayRender) and hands both to the recorder, which does the rest on its
// own thread. Left clicks in that window become the recorder's touches.
// Capture pauses while every window is minimised or hidden and resumes when
// one shows again; resuming and the application becoming active make the
// next frame go out even when nothing changed.
//
// The telemetry kit has no Qt: ReplayCapture::start is the replay starter
// the application registers with it.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string>

#include "app/replay/replay_recorder.h"
#include "core/foundation/json.h"
#include "telemetry/capture_sources.h"
#include "telemetry/telvar.h"

namespace larkwell {

// The screen name frames carry ("app" until a screen is reported); any thread.
class ReplayScreen {
 public:
  void set(std::string name);
  std::string get() const;

 private:
  mutable std::mutex mutex_;
  std::string name_ = "app";
};

class ReplayCapture final : public QObject {
  Q_OBJECT
 public:
  ReplayCapture(std::shared_ptr<ReplayRecorder> recorder,
                std::shared_ptr<ReplayScreen> screen = std::make_shared<ReplayScreen>(),
                QObject* parent = nullptr);
  ~ReplayCapture() override;

  // The kit's replay starter: a recorder for the started client, and on the
  // GUI thread a capture (the shared one from then on) that installs itself.
  // The handle the kit keeps sets the screen name; when the kit lets it go,
  // the recorder stops using the client.
  static std::shared_ptr<telvar::ReplayCapture> start(telvar::Client& client);
  // The capture the last start made, if it still exists.
  static ReplayCapture* shared();

  // Watches the application's windows and clicks, then resumes.
  void install();
  void resume();
  // Stops the timer and sends the waiting clicks.
  void pause();
  bool running() const { return timer_.isActive(); }
  int intervalMs() const { return timer_.interval(); }
  // One capture attempt.
  void tick();
  // The window to record: the active one, else the main window, else the
  // last active one; only when it is shown, not minimised, and exposed.
  QWidget* targetWindow() const;
  // Every window is minimised or hidden.
  static bool applicationHidden();

  ReplayRecorder& recorder() { return *recorder_; }
  ReplayScreen& screen() { return *screen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateHidden();

  std::shared_ptr<ReplayRecorder> recorder_;
  std::shared_ptr<ReplayScreen> screen_;
  const telvar::ReplayConfig config_;
  QTimer timer_;
  QPointer<QWidget> lastActive_;
  bool installed_ = false;
  bool hiddenCheckPending_ = false;
};

// Reports `name` as the current screen (to the kit, and to replay frames)
// each time `view` is shown.
void telvarScreen(QWidget& view, const std::string& name, const Json& props = Json::object(),
                  telvar::Telvar& kit = telvar::Telvar::shared());

}  // namespace larkwell
