/*
 * Checks the payload mapping through items, with larkwell as the main program, and parseDate
 * directly. The helper mapped supplies a fixed fallback time, and value picks the one exception
 * out of an item. Payloads are JSON literals, except that chain builds the deep call stack frame
 * by frame.
 */
#include "telemetry/crash_metrickit.h"

#include <gtest/gtest.h>

#include <ctime>

#include "telemetry/kit_utilities.h"

namespace larkwell::telvar {
namespace {

// This is 2026-01-01T00:00:00Z, five seconds before the end time in the first test's payload, so a
// mix-up of the two shows.
const Timestamp kPayloadTime = Timestamp::fromMillis(1'767'225'600'000);

std::vector<Json> mapped(const Json& payload, const std::vector<std::string>& includes = {}) {
  return MetricKitMapper::items(payload, includes, kPayloadTime, "larkwell");
}

Json value(const Json& item) {
  return item.at("exception").at("values").at(0);
}

TEST(MetricKitMapper, EachKindNamesItsTypeAndValue) {
  // The lists are written in the reverse of the expected order, as the result's order must not
  // depend on the payload's.
  const Json payload = Json::parse(R"({
    "timeStampEnd": "2026-01-01T00:00:05Z",
    "cpuExceptionDiagnostics": [{"diagnosticMetaData": {"totalCPUTime": "12 sec"}}],
    "hangDiagnostics": [{"diagnosticMetaData": {}}, {"diagnosticMetaData": {"hangDuration": 2.5}}],
    "crashDiagnostics": [
      {"diagnosticMetaData": {"exceptionType": 1, "exceptionReason": {"composedMessage": "bad pointer"}}},
      {"diagnosticMetaData": {"exceptionType": 13, "signal": 9}},
      {"diagnosticMetaData": {"exceptionType": 10, "signal": 6, "terminationReason": "killed"}},
      {}]})");
  struct Expected {
    const char* kind;
    const char* level;
    const char* type;
    const char* value;
  };
  // In the second row exception type 13 has no name, so the signal gives both type and value. In
  // the third the termination reason outranks signal 6. An empty diagnostic still makes an item.
  const Expected expected[] = {
      {"crash", "fatal", "EXC_BAD_ACCESS", "bad pointer"},
      {"crash", "fatal", "signal 9", "signal 9"},
      {"crash", "fatal", "EXC_CRASH", "killed"},
      {"crash", "fatal", "Crash", ""},
      {"hang", "warning", "App Hang", "main thread blocked for ?"},
      {"hang", "warning", "App Hang", "main thread blocked for 2.5"},
      {"cpu_exception", "warning", "CPU Exception", "CPU time 12 sec over ?"},
  };
  const auto items = mapped(payload);
  // Stops the test before the loop could index past the end of expected.
  ASSERT_EQ(items.size(), std::size(expected));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].at("level"), expected[i].level);
    EXPECT_EQ(value(items[i]).at("type"), expected[i].type);
    EXPECT_EQ(value(items[i]).at("value"), expected[i].value);
    EXPECT_EQ(
        value(items[i]).at("mechanism"),
        (Json{{"type", "metrickit"}, {"handled", false}, {"data", {{"kind", expected[i].kind}}}}));
    EXPECT_EQ(items[i].at("tags"),
              (Json{{"source", "metrickit"}, {"metrickit.kind", expected[i].kind}}));
    EXPECT_EQ(items[i].at("ts"), "2026-01-01T00:00:05.000Z");
    // Only crash items carry the whole metadata.
    EXPECT_EQ(items[i].at("contexts").contains("metrickit"),
              std::string(expected[i].kind) == "crash");
  }
  EXPECT_EQ(items[0].at("contexts"), Json::parse(R"({"app": {"version": "", "build": ""},
    "os": {"version": ""}, "device": {"model": ""},
    "metrickit": {"exceptionType": 1, "exceptionReason": {"composedMessage": "bad pointer"}}})"));
}

// A chain of `depth` frames from the root, each the first sub-frame of the one
// before, at addresses 0x1000 + its depth.
Json chain(int depth) {
  // Starts with the deepest frame and wraps a parent around it on each pass, so depth must be at
  // least 1.
  Json frame{{"address", 0x1000 + depth - 1},
             {"offsetIntoBinaryTextSegment", 0x100},
             {"binaryName", "larkwell"},
             {"binaryUUID", "AAAA-1"}};
  for (int level = depth - 2; level >= 0; --level) {
    Json parent{{"address", 0x1000 + level},
                {"offsetIntoBinaryTextSegment", 0x100},
                {"binaryName", "larkwell"},
                {"binaryUUID", "AAAA-1"},
                {"subFrames", Json::array()}};
    parent["subFrames"].push_back(std::move(frame));
    // A second sub-frame that must not show up in the result, since only the first is followed.
    parent["subFrames"].push_back(Json{{"address", 1}});
    frame = std::move(parent);
  }
  return frame;
}

TEST(MetricKitMapper, CallStacksBecomeThreadsCutTo512FramesNearestTheRoot) {
  Json stacks = Json::array();
  stacks.push_back(
      {{"threadAttributed", false}, {"callStackRootFrames", Json::array({chain(600)})}});
  // The offset 32 exceeds the address 16, and the second root must be ignored just like a second
  // sub-frame.
  stacks.push_back(
      {{"threadAttributed", true},
       {"callStackRootFrames", Json::parse(R"([{"address": 16, "offsetIntoBinaryTextSegment": 32},
                                     {"address": 99}])")}});
  const Json payload{
      {"hangDiagnostics", Json::array({{{"callStackTree", {{"callStacks", stacks}}}}})}};
  const Json item = mapped(payload).at(0);
  EXPECT_EQ(item.at("ts"), Time::format(kPayloadTime));
  const Json& deep = item.at("threads").at(0);
  EXPECT_EQ(deep.at("id"), 0);
  EXPECT_EQ(deep.at("crashed"), false);
  // Of the 600 frames, those from 0x1000 to 0x11ff remain.
  ASSERT_EQ(deep.at("frames").size(), 512u);
  // The last frame of the cut chain first, the root last.
  EXPECT_EQ(deep.at("frames").at(0), Json::parse(R"({"instruction_addr": "0x11ff",
    "image_addr": "0x10ff", "package": "larkwell", "in_app": true})"));
  EXPECT_EQ(deep.at("frames").at(511).at("instruction_addr"), "0x1000");
  // The offset exceeds the address: only the address.
  EXPECT_EQ(item.at("threads").at(1).at("frames"),
            Json::parse(R"([{"instruction_addr": "0x10"}])"));
  // The trace comes from the second stack, as that is the attributed one.
  EXPECT_EQ(value(item).at("stacktrace").at("frames"), item.at("threads").at(1).at("frames"));
  // The 512 frames share one uuid and so one image; the root is handled last, and 0x1000 less
  // 0x100 leaves 0xf00.
  EXPECT_EQ(item.at("debug_meta").at("images"), Json::parse(R"([{"type": "macho",
    "debug_id": "aaaa-1", "uuid": "aaaa-1", "image_addr": "0xf00", "code_file": "larkwell"}])"));
}

TEST(MetricKitMapper, WithoutAnAttributedStackTheFirstStackIsTheTrace) {
  // The attributed stack has no frames, so the first one is used. Its base is 300 less 44, which
  // is 256 or 0x100.
  const Json stacks = Json::parse(R"([
    {"callStackRootFrames": [{"address": 300, "offsetIntoBinaryTextSegment": 44, "binaryName": "libfoo"}]},
    {"threadAttributed": true, "callStackRootFrames": []}])");
  const Json payload{
      {"crashDiagnostics", Json::array({{{"callStackTree", {{"callStacks", stacks}}}}})}};
  const Json item = mapped(payload, {"libfoo"}).at(0);
  EXPECT_EQ(value(item).at("stacktrace").at("frames"), Json::parse(R"([{"instruction_addr": "0x12c",
    "image_addr": "0x100", "package": "libfoo", "in_app": true}])"));
  // Without a stack the key is left out, not set to an empty trace.
  EXPECT_FALSE(
      value(mapped(Json::parse(R"({"crashDiagnostics": [{}]})")).at(0)).contains("stacktrace"));
}

TEST(MetricKitMapper, DatesReadInTheLocalFormatOrIso) {
  // The expected time is made by mktime in the same zone, so the test does not depend on where it
  // runs. Months count from 0, so 2 is March.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  EXPECT_EQ(MetricKitMapper::parseDate("2026-03-04 05:06:07"),
            Timestamp::fromMillis(static_cast<int64_t>(std::mktime(&local)) * 1000));
  // The T does not fit the local format, so this text goes to Time::parse, where its zone and
  // milliseconds count.
  EXPECT_EQ(MetricKitMapper::parseDate("2026-03-04T05:06:07.250Z"),
            Time::parse("2026-03-04T05:06:07.250Z"));
  EXPECT_EQ(MetricKitMapper::parseDate("soon"), std::nullopt);
}

}  // namespace
}  // namespace larkwell::telvar
