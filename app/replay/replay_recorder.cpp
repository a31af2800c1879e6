/*
 * Turns captured frames and clicks into replay items. submit lets one frame at a time onto the
 * serial queue, where process picks the session, composes and hashes the picture, encodes it and
 * passes the records to emitRecords. Clicks gather in touches_ and leave with the next frame, or
 * through flushTouches. After construction the hash, session, window and click state is touched
 * only by tasks on that queue and so has no lock of its own, while client_ is read and used under
 * clientMutex_.
 */
#include "app/replay/replay_recorder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "telemetry/kit_utilities.h"

namespace larkwell {

namespace {

// unit() and hash() share these FNV-1a parameters. Changing them would move every session to
// another place in the sampling range.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::size_t kMaxTouches = 500;
// Counts encodings, not reductions: five encodings allow at most four scalings between them.
constexpr int kEncodeAttempts = 5;
// Its 23 characters count towards the byte budget, together with the base64 text.
constexpr const char* kDataUrlPrefix = "data:image/jpeg;base64,";

// Rounds to the nearest millisecond, so a frame 0.4 ms past a whole millisecond gets that
// millisecond.
int64_t millis(double seconds) {
  return static_cast<int64_t>(std::llround(seconds * 1000.0));
}

int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The frame at one pixel a point on its background (black without one), the
// masks grown by a point, rounded outward to whole pixels and painted black.
// `canvas` is reused from frame to frame while the size stays: a fresh
// window-sized bitmap a frame costs as much as hashing it.
void compose(const ReplayFrame& frame, QImage& canvas) {
  if (canvas.size() != QSize(frame.width, frame.height) || canvas.format() != QImage::Format_RGB32)
    canvas = QImage(frame.width, frame.height, QImage::Format_RGB32);
  // QImage is null when the size is invalid or the memory can't be had. process() checks for this
  // and gives the frame up.
  if (canvas.isNull()) return;
  // An opaque picture covers the whole canvas; only other ones show what is under them.
  if (frame.image.isNull() || frame.image.hasAlphaChannel())
    canvas.fill(frame.background.value_or(QColor(Qt::black)));
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!frame.image.isNull())
    painter.drawImage(QRectF(0, 0, frame.width, frame.height), frame.image);
  const QRect whole(0, 0, frame.width, frame.height);
  // The masks go on after the picture, so nothing drawn later can uncover them. A mask at 10.5
  // that is 10 wide grows to 9.5..21.5 and is painted from 9 to 22.
  for (const QRectF& mask : frame.masks) {
    const QRectF grown = mask.adjusted(-1, -1, 1, 1);
    const int left = static_cast<int>(std::floor(grown.left()));
    const int top = static_cast<int>(std::floor(grown.top()));
    const int right = static_cast<int>(std::ceil(grown.right()));
    const int bottom = static_cast<int>(std::ceil(grown.bottom()));
    // Built from a corner and a size because QRect's two-corner form counts the bottom right pixel
    // as inside. The intersection cuts off whatever reaches past the frame.
    const QRect area = QRect(QPoint(left, top), QSize(right - left, bottom - top)) & whole;
    if (!area.isEmpty()) painter.fillRect(area, Qt::black);
  }
}

}  // namespace

double ReplaySampler::unit(std::string_view sessionId) {
  uint64_t hash = kFnvOffset;
  for (const char c : sessionId) {
    // Without the cast a byte above 127 would be sign-extended where char is signed, and the same
    // session would hash differently from platform to platform.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  // Dropping 11 bits leaves 53, which a double holds exactly, so nothing rounds up and the result
  // stays below 1.
  return std::ldexp(static_cast<double>(hash >> 11), -53);
}

// A session has one fixed place, so raising the rate only adds sessions: one kept at 0.3 is also
// kept at 0.5. The comparison is strict, so a session placed exactly at the rate is left out.
bool ReplaySampler::keep(std::string_view sessionId, double rate) {
  if (rate >= 1) return true;
  if (rate <= 0) return false;
  return rate > unit(sessionId);
}

// Reads the whole buffer, including any padding at the end of rows. The composed canvas has four
// bytes a pixel and thus no padding, so equal pictures give equal hashes.
std::optional<uint64_t> ReplayImage::hash(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  const auto* bytes = image.constBits();
  const auto size = static_cast<std::size_t>(image.sizeInBytes());
  if (!bytes || size == 0) return std::nullopt;
  uint64_t hash = kFnvOffset;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, bytes + i, 8);
    } else {
      // Reads the bytes from the highest index down, giving the same word that the little-endian
      // branch copies.
      for (int b = 7; b >= 0; --b) word = (word << 8) | bytes[i + static_cast<std::size_t>(b)];
    }
    hash ^= word;
    hash *= kFnvPrime;
  }
  for (; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  // Without the size, a plain 40 × 30 picture and a 30 × 40 one of the same colour would hash
  // alike.
  return (static_cast<uint64_t>(image.width()) << 32) ^ static_cast<uint64_t>(image.height()) ^
         hash;
}

std::optional<QByteArray> ReplayImage::jpeg(const QImage& image, double quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  // The writer takes 0 to 100: 0.3 becomes 30, and 1.4 is first clamped to 1 and becomes 100.
  writer.setQuality(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
  if (!writer.write(image)) return std::nullopt;
  return bytes;
}

std::optional<QImage> ReplayImage::scaled(const QImage& image, double factor) {
  const int width = std::max(1, static_cast<int>(image.width() * factor));
  const int height = std::max(1, static_cast<int>(image.height() * factor));
  QImage out(width, height, QImage::Format_RGB32);
  if (out.isNull()) return std::nullopt;
  // A new QImage holds undefined pixels, and a picture with transparency would let them show
  // through.
  out.fill(Qt::black);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, width, height), image);
  return out;
}

ReplayRecorder::ReplayRecorder(telvar::ReplayConfig config, telvar::Client* client, Encoder jpeg)
    : config_(config),
      jpeg_(jpeg ? std::move(jpeg) : Encoder(&ReplayImage::jpeg)),
      client_(client),
      windowId_(telvar::UUIDv7::make(static_cast<uint64_t>(nowMillis()))) {}

ReplayRecorder::~ReplayRecorder() = default;

// Only a cheap look ahead that saves capturing a frame in vain. submit() repeats the test, because
// the state may have changed in between.
bool ReplayRecorder::wantsFrame(double at) const {
  std::lock_guard guard(inFlightMutex_);
  return !inFlight_ && (!lastCaptureAt_ || at - *lastCaptureAt_ >= 0.9 * config_.throttleDelay);
}

bool ReplayRecorder::submit(ReplayFrame frame, Done done) {
  {
    std::unique_lock guard(inFlightMutex_);
    if (inFlight_ || (lastCaptureAt_ && frame.at - *lastCaptureAt_ < 0.9 * config_.throttleDelay)) {
      // The mutex is released before `done` runs, since a callback that calls wantsFrame or submit
      // would otherwise lock it a second time.
      guard.unlock();
      if (done) done();
      return false;
    }
    // Set under the same lock as the test above, so two callers can't both get through. The
    // capture time counts from acceptance, even if the frame later turns out to be a repeat or too
    // large.
    inFlight_ = true;
    lastCaptureAt_ = frame.at;
  }
  q_.post([this, frame = std::move(frame), done = std::move(done)] {
    process(frame);
    {
      // Cleared before `done` runs, so the callback can already submit the next frame.
      std::lock_guard guard(inFlightMutex_);
      inFlight_ = false;
    }
    if (done) done();
  });
  return true;
}

// With touch capture switched off a press is neither recorded nor counted as session activity.
// Coordinates round to the nearest point with halves going away from zero: 20.5 becomes 21 and
// -10.5 becomes -11.
void ReplayRecorder::touch(double x, double y, bool began, double at) {
  if (!config_.captureTouches) return;
  Json record{{"type", 3},
              {"timestamp", millis(at)},
              {"data",
               {{"source", 2},
                {"type", began ? 7 : 9},
                {"id", 0},
                {"x", std::llround(x)},
                {"y", std::llround(y)},
                {"pointerType", 2}}}};
  q_.post([this, record = std::move(record), began] {
    // A full list keeps the earliest clicks. A press that finds no room still reaches the client
    // as activity below.
    if (touches_.size() < kMaxTouches) touches_.push_back(record);
    if (!began) return;
    std::lock_guard link(clientMutex_);
    if (client_) client_->post([](telvar::Client& c) { c.touchSession(); });
  });
}

void ReplayRecorder::flushTouches(Done done) {
  q_.post([this, done = std::move(done)] {
    {
      std::lock_guard link(clientMutex_);
      std::optional<std::string> session;
      // The session is looked up only when there is something to send and a client to send it to.
      if (!touches_.empty() && client_) session = sessionFor(*client_);
      if (session) {
        Json records = Json::array();
        for (auto& record : touches_) records.push_back(std::move(record));
        emitRecords(*client_, *session, std::move(records));
      }
      // Runs on every path, so clicks are discarded when the client is gone or the session isn't
      // recorded.
      touches_.clear();
    }
    if (done) done();
  });
}

void ReplayRecorder::resetDedupe() {
  // Posted rather than done at once, so a frame already on the queue is still compared with the
  // old hash.
  q_.post([this] { lastHash_.reset(); });
}

// process() holds this mutex for the whole frame, so taking it here waits until that frame is
// finished.
void ReplayRecorder::detach() {
  std::lock_guard link(clientMutex_);
  client_ = nullptr;
}

std::optional<std::string> ReplayRecorder::sessionFor(telvar::Client& client) {
  // Both values are read in one call on the client, so the opt-out state belongs to the same
  // moment as the session.
  const auto [session, optedOut] = client.sync([](telvar::Client& c) {
    return std::make_pair(c.replaySession(), c.state.optedOut.value_or(false));
  });
  // Leaves before the state below changes: if the user opts in again within the same session, the
  // window and the last hash carry on.
  if (optedOut) return std::nullopt;
  if (!sampled_ || sampled_->session != session)
    sampled_ = Sampled{session, ReplaySampler::keep(session, config_.sampleRate)};
  if (!sampled_->keep) return std::nullopt;
  if (session != lastSession_) {
    // A new recording: its first frame is always sent, under a window of its own.
    lastSession_ = session;
    lastHash_.reset();
    windowId_ = telvar::UUIDv7::make(static_cast<uint64_t>(nowMillis()));
  }
  return session;
}

// Size grows roughly with the number of pixels, the square of the factor, hence the square root;
// the extra 0.9 leaves some margin. A URL four times over the budget gives √0.25 × 0.9 = 0.45.
// Each round shrinks the previous result, and a failing encoder ends the loop at once.
std::optional<QByteArray> ReplayRecorder::encodeWithinBudget(const QImage& composed) {
  QImage current = composed;
  for (int attempt = 1; attempt <= kEncodeAttempts; ++attempt) {
    const auto jpeg = jpeg_(current, config_.jpegQuality);
    if (!jpeg) return std::nullopt;
    QByteArray url = QByteArray(kDataUrlPrefix) + jpeg->toBase64();
    if (url.size() <= config_.maxFrameBytes) return url;
    // Gives up on pictures narrower than 17 pixels, and skips a scaling that no encoding would
    // follow.
    if (current.width() < 17 || attempt == kEncodeAttempts) return std::nullopt;
    const double factor =
        std::min(std::sqrt(static_cast<double>(config_.maxFrameBytes) / url.size()) * 0.9, 0.9);
    const auto smaller = ReplayImage::scaled(current, factor);
    if (!smaller) return std::nullopt;
    current = *smaller;
  }
  return std::nullopt;
}

void ReplayRecorder::process(const ReplayFrame& frame) {
  std::lock_guard link(clientMutex_);
  if (!client_) {
    touches_.clear();
    return;
  }
  telvar::Client& client = *client_;
  // An unrecorded session costs no composing or encoding.
  const auto session = sessionFor(client);
  if (!session) {
    touches_.clear();
    return;
  }
  // An empty frame sends nothing, but the waiting clicks stay for the next one.
  if (frame.width < 1 || frame.height < 1) return;
  compose(frame, canvas_);
  const QImage& composed = canvas_;
  if (composed.isNull()) return;
  // Taken after the masks are painted, so a change hidden entirely beneath a mask doesn't count as
  // a new picture.
  const auto hash = ReplayImage::hash(composed);
  if (hash && lastHash_ && *hash == *lastHash_) {
    if (!touches_.empty()) {
      Json records = Json::array();
      for (auto& record : touches_) records.push_back(std::move(record));
      touches_.clear();
      emitRecords(client, *session, std::move(records));
    }
    return;
  }
  const auto url = encodeWithinBudget(composed);
  if (!url) {
    // The clicks wait for the next frame that fits.
    client.post([](telvar::Client& c) { c.diskQueue().countDrop("replay_too_large", 1); });
    return;
  }
  // Stored only once encoding has succeeded, so a picture that was too large is tried again when
  // it comes back.
  lastHash_ = hash;
  const int64_t ts = millis(frame.at);
  Json records = Json::array();
  records.push_back(
      Json{{"type", 4},
           {"timestamp", ts},
           {"data", {{"href", frame.screen}, {"width", frame.width}, {"height", frame.height}}}});
  // The data URL is the bulk of the item: it is moved into place, never copied.
  Json wireframe{{"id", 1},
                 {"x", 0},
                 {"y", 0},
                 {"width", frame.width},
                 {"height", frame.height},
                 {"type", "screenshot"}};
  wireframe["base64"] = std::string(url->constData(), static_cast<std::size_t>(url->size()));
  Json snapshot{{"initialOffset", {{"top", 0}, {"left", 0}}}};
  snapshot["wireframes"] = Json::array();
  snapshot["wireframes"].push_back(std::move(wireframe));
  Json full{{"type", 2}, {"timestamp", ts}};
  full["data"] = std::move(snapshot);
  records.push_back(std::move(full));
  // Clicks follow the snapshot in the list even if they happened before it; their own timestamps
  // tell the order.
  for (auto& record : touches_) records.push_back(std::move(record));
  touches_.clear();
  emitRecords(client, *session, std::move(records));
}

// The item is dated by its earliest record, because a click can precede the frame it travels with.
// The current time stands in only when no record has an integer timestamp.
void ReplayRecorder::emitRecords(telvar::Client& client, const std::string& session, Json records) {
  std::optional<int64_t> first;
  for (const Json& record : records) {
    const auto it = record.find("timestamp");
    if (it != record.end() && it->is_number_integer()) {
      const auto ts = it->get<int64_t>();
      first = first ? std::min(*first, ts) : ts;
    }
  }
  const int64_t ts = first.value_or(nowMillis());
  client.post(
      [session, windowId = windowId_, records = std::move(records), ts](telvar::Client& c) mutable {
        Json item{{"type", "replay"},
                  {"uuid", telvar::UUIDv7::make(ts < 1 ? 0 : static_cast<uint64_t>(ts))},
                  {"ts", telvar::Time::format(Timestamp::fromMillis(ts))},
                  {"session_id", session},
                  {"window_id", windowId},
                  {"distinct_id", c.currentDistinctId()},
                  {"props",
                   {{"$snapshot_source", "mobile"},
                    {"$lib", telvar::kSdkName},
                    {"$lib_version", telvar::kSdkVersion}}},
                  {"service", c.service()}};
        item["data"] = std::move(records);  // runs once: the records are not needed again
        if (c.config().release) item["release"] = *c.config().release;
        c.enqueueReplay(std::move(item));
      });
}

}  // namespace larkwell
