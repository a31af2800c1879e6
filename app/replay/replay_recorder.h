#pragma once
// The half of session replay that runs off the GUI thread. ReplayRecorder
// takes captured frames (the window's picture and the rectangles to hide) and
// clicks, and on its own thread throttles, composes each frame at one pixel a
// point with its masks painted black, drops frames identical to the last one,
// encodes the rest as JPEG data URLs within a byte budget, and queues replay
// items with the kit's client. Sessions are sampled by a hash of their
// identifier, so one session is recorded whole or not at all.
//
// wantsFrame, submit and touch are called on the GUI thread; everything else
// runs on the recorder's queue. The client is used only while attached:
// detach() (the kit's client is going away) waits for the frame in work and
// makes every later frame, click and flush a no-op.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/executors.h"
#include "core/foundation/json.h"
#include "telemetry/kit_client.h"
#include "telemetry/telvar_config.h"

namespace larkwell {

// One captured frame, made on the GUI thread.
struct ReplayFrame {
  QImage image;   // the window's content at whatever pixel size it was rendered
  int width = 0;  // the content's size in points (logical pixels)
  int height = 0;
  std::vector<QRectF> masks;         // to paint black, in points from the top-left corner
  std::string screen;                // the current screen name, sent as the page address
  double at = 0;                     // capture time, seconds since 1970
  std::optional<QColor> background;  // painted under the picture
};

namespace ReplaySampler {
// The session's place in [0, 1): the top 53 bits of the 64-bit FNV-1a hash of
// its UTF-8 bytes, times 2^-53. The same in every process.
double unit(std::string_view sessionId);
// Whether a session is recorded at `rate` (all from 1, none from 0).
bool keep(std::string_view sessionId, double rate);
}  // namespace ReplaySampler

namespace ReplayImage {
// FNV-1a over the pixel bytes, 8 at a time as little-endian words and then
// the rest, mixed with the size; none for an image without pixels.
std::optional<uint64_t> hash(const QImage& image);
// The image as JPEG at `quality` (0 to 1); none when encoding fails.
std::optional<QByteArray> jpeg(const QImage& image, double quality);
// The image drawn at `factor` of its size (truncated, at least 1 pixel).
std::optional<QImage> scaled(const QImage& image, double factor);
}  // namespace ReplayImage

class ReplayRecorder {
 public:
  using Done = std::function<void()>;
  using Encoder = std::function<std::optional<QByteArray>(const QImage&, double quality)>;

  // `jpeg`: the encoder, ReplayImage::jpeg unless a test measures the budget
  // with its own.
  ReplayRecorder(telvar::ReplayConfig config, telvar::Client* client, Encoder jpeg = {});
  ~ReplayRecorder();
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  const telvar::ReplayConfig& config() const { return config_; }

  // No frame is in work and `at` is at least 0.9 throttle delays after the
  // last accepted frame (0.9, so that a timer tick firing early still counts).
  bool wantsFrame(double at) const;
  // Accepts the frame and processes it on the queue, then runs `done` there;
  // or refuses it (a frame in work, or too soon), runs `done` at once and
  // returns false.
  bool submit(ReplayFrame frame, Done done = {});
  // A press (`began`) or release at (x, y) points from the window's top-left
  // corner. At most 500 clicks wait for the next item; later ones are dropped.
  // A press also counts as activity of the kit's session.
  void touch(double x, double y, bool began, double at);
  // Queues the waiting clicks as an item of their own; `done` runs on the
  // queue afterwards.
  void flushTouches(Done done = {});
  // The next frame is queued even when it looks like the last one.
  void resetDedupe();
  // The client is going away: waits for the frame in work and stops using it.
  void detach();

 private:
  struct Sampled {
    std::string session;
    bool keep = false;
  };

  void process(const ReplayFrame& frame);
  std::optional<std::string> sessionFor(telvar::Client& client);
  void emitRecords(telvar::Client& client, const std::string& session, Json records);
  std::optional<QByteArray> encodeWithinBudget(const QImage& composed);

  const telvar::ReplayConfig config_;
  const Encoder jpeg_;

  // Guards client_; held while the queue uses the client.
  std::mutex clientMutex_;
  telvar::Client* client_;

  // The queue's own state.
  std::optional<uint64_t> lastHash_;
  std::optional<std::string> lastSession_;
  std::string windowId_;
  std::vector<Json> touches_;
  std::optional<Sampled> sampled_;
  QImage canvas_;  // the composed frame

  mutable std::mutex inFlightMutex_;  // guards inFlight_ and lastCaptureAt_
  bool inFlight_ = false;
  std::optional<double> lastCaptureAt_;

  // Last, so that it is joined before the state its tasks use goes away.
  SerialQueue q_;
};

}  // namespace larkwell
