#pragma once
// Helpers for the session replay tests: a kit client on a temporary folder
// (standing clock, nothing sent) with a recorder feeding it, the waits for
// both queues, and plain frames.

#include <QColor>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/replay/replay_recorder.h"
#include "core/foundation/foundation_test_support.h"
#include "core/foundation/json.h"
#include "telemetry/telemetry_test_support.h"

namespace larkwell::testing {

inline constexpr double kReplayStart = 1'767'225'600.0;  // the kit clock's start, in seconds

struct ReplayRig {
  explicit ReplayRig(telvar::ReplayConfig replay = {}, ReplayRecorder::Encoder jpeg = {},
                     telvar::Config config = testConfig());
  ~ReplayRig();

  // Submits and waits until the frame is processed; whether it was accepted.
  bool submit(ReplayFrame frame);
  // Sends the waiting clicks and waits until the client has queued them.
  void flush();
  // The queued items, once the client's earlier work is done.
  std::vector<Json> items();
  std::map<std::string, int64_t> dropped();

  TempDir dir;
  KitClock clock;
  std::unique_ptr<telvar::Client> client;
  std::shared_ptr<ReplayRecorder> recorder;  // detached before the client goes
};

// A frame of one colour, drawn at twice its point size.
ReplayFrame frame(double at, QColor color = Qt::white, int width = 40, int height = 30);

// The picture of an item's full snapshot, decoded; a null image when the item
// has none.
QImage snapshotOf(const Json& item);

// The types of an item's records, in order.
std::vector<int> recordTypes(const Json& item);

}  // namespace larkwell::testing
