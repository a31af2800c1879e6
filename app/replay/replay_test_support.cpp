/*
 * Runs a recorder and its client on a temporary folder and turns their background work into
 * blocking calls for tests. submit() and flush() wait for a promise that the recorder's callback
 * fulfils, while items() and dropped() read the client's disk queue inside sync().
 */
#include "app/replay/replay_test_support.h"

#include <gtest/gtest.h>

#include <future>

namespace larkwell::testing {

ReplayRig::ReplayRig(telvar::ReplayConfig replay, ReplayRecorder::Encoder jpeg,
                     telvar::Config config) {
  client = makeClient(dir.path(), config, clock, std::make_shared<RecordingSender>());
  recorder = std::make_shared<ReplayRecorder>(replay, client.get(), std::move(jpeg));
}

ReplayRig::~ReplayRig() {
  // The recorder is shared and may outlive the rig, but it was given a plain pointer to the
  // client, which dies with the rig.
  recorder->detach();
}

bool ReplayRig::submit(ReplayFrame frame) {
  std::promise<void> processed;
  // The callback is awaited for a refused frame as well, so the recorder has to call it in both
  // cases.
  const bool accepted = recorder->submit(std::move(frame), [&] { processed.set_value(); });
  EXPECT_EQ(processed.get_future().wait_for(kPatience), std::future_status::ready);
  return accepted;
}

void ReplayRig::flush() {
  std::promise<void> flushed;
  recorder->flushTouches([&] { flushed.set_value(); });
  EXPECT_EQ(flushed.get_future().wait_for(kPatience), std::future_status::ready);
  // The empty task is a barrier: sync() returns once it has run, after the work queued before it.
  client->sync([](telvar::Client&) {});
}

std::vector<Json> ReplayRig::items() {
  return client->sync([](telvar::Client& c) {
    std::vector<Json> out;
    for (auto& entry : c.diskQueue().peek(1000, [](const std::string&) { return true; }))
      out.push_back(std::move(entry.item));
    return out;
  });
}

std::map<std::string, int64_t> ReplayRig::dropped() {
  return client->sync([](telvar::Client& c) { return c.diskQueue().dropped(); });
}

ReplayFrame frame(double at, QColor color, int width, int height) {
  ReplayFrame f;
  f.image = QImage(width * 2, height * 2, QImage::Format_RGB32);
  f.image.fill(color);
  f.width = width;
  f.height = height;
  f.screen = "app";
  f.at = at;
  return f;
}

QImage snapshotOf(const Json& item) {
  const auto& data = item.at("data");
  if (data.size() < 2 || data[1].at("type") != 2) return {};
  const std::string url = data[1].at("data").at("wireframes")[0].at("base64");
  const std::string prefix = "data:image/jpeg;base64,";
  // rfind() from position 0 can match only at the start, so this tests the prefix without
  // searching the whole string.
  if (url.rfind(prefix, 0) != 0) return {};
  return QImage::fromData(
      QByteArray::fromBase64(QByteArray::fromStdString(url.substr(prefix.size()))), "JPEG");
}

std::vector<int> recordTypes(const Json& item) {
  std::vector<int> types;
  for (const auto& record : item.at("data")) types.push_back(record.at("type").get<int>());
  return types;
}

}  // namespace larkwell::testing
