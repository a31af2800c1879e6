/*
 * Feeds hand-written crash reports to item and compares the JSON it returns with literal
 * expectations; u64 and fatalMatch are also called directly. Each report is mapped and then read
 * through exceptionValue and addresses or compared as a whole, in which case an added or lost key
 * fails the test like a wrong value. The tests share no state: where one maps twice, it changes
 * its own report in between.
 */
#include "telemetry/crash_mapping.h"

#include <gtest/gtest.h>

namespace larkwell::telvar {
namespace {

using CrashMapping::item;

// Returns a copy, so it can be called on the temporary that item returns.
Json exceptionValue(const Json& mapped) {
  return mapped.at("exception").at("values").at(0);
}

std::vector<std::string> addresses(const Json& frames) {
  std::vector<std::string> result;
  for (const auto& frame : frames) result.push_back(frame.at("instruction_addr"));
  return result;
}

TEST(CrashMapping, AnEmptyReportGivesAFatalCrashWithEmptyParts) {
  const Json expected = Json::parse(R"({
    "type": "error", "level": "fatal", "platform": "native",
    "exception": {"values": [{"type": "Crash", "value": "",
      "mechanism": {"type": "mach", "handled": false, "synthetic": false, "meta": {}}}]},
    "threads": [], "debug_meta": {"images": []},
    "contexts": {"os": {"name": "", "version": ""}, "device": {"model": "", "arch": ""},
                 "app": {"version": "", "build": "", "id": ""}}})");
  EXPECT_EQ(item(Json::object(), {}), expected);
  // Ill-typed parts count as absent, so the result equals that of an empty report.
  EXPECT_EQ(item(Json::parse(R"({"crash": 3, "system": [], "binary_images": {}})"), {}), expected);
}

TEST(CrashMapping, AnUnnamedValueIsComposedFromExceptionSignalAndAddress) {
  // There is no reason and no crash message, so the value is put together from its parts, with
  // address 16 written as 0x10. The signal gives no code, which the metadata shows as 0 and an
  // empty code name.
  const Json report = Json::parse(R"({"crash": {"error": {
    "mach": {"exception": 1, "code": 1, "subcode": 16, "exception_name": "EXC_BAD_ACCESS"},
    "signal": {"signal": 11, "name": "SIGSEGV"}, "address": 16}}})");
  const Json value = exceptionValue(item(report, {}));
  EXPECT_EQ(value.at("type"), "EXC_BAD_ACCESS");
  EXPECT_EQ(value.at("value"), "EXC_BAD_ACCESS (SIGSEGV) at 0x10");
  EXPECT_EQ(value.at("mechanism").at("meta"), Json::parse(R"({
    "signal": {"number": 11, "name": "SIGSEGV", "code": 0, "code_name": ""},
    "mach_exception": {"exception": 1, "code": 1, "subcode": 16, "name": "EXC_BAD_ACCESS"}})"));
}

TEST(CrashMapping, TypeValueMechanismAndLevelFollowTheErrorAndCrashMessage) {
  struct Case {
    const char* name;
    const char* error;
    const char* crashMessage;  // nullptr: none
    const char* type;
    const char* value;
    const char* mechanism;
    const char* level;
  };
  // The rows show which source wins. A recognised phrase in the crash message sets the type and
  // its trimmed detail the value; without detail the phrase is also the value. Any other message
  // counts only when the error has no reason: with reason "r" the value is "r", without it
  // "something else". With neither, a named signal appears in parentheses.
  const Case cases[] = {
      {"hang", R"({"type": "hang"})", nullptr, "Crash", "", "app_hang", "warning"},
      {"c++ exception",
       R"({"type": "cpp_exception", "reason": "boom", "cpp_exception": {"name": "std::out_of_range"}})",
       nullptr, "std::out_of_range", "boom", "cpp", "fatal"},
      {"unnamed c++ exception", R"({"type": "cpp_exception", "cpp_exception": {}})", nullptr,
       "C++ exception", "", "cpp", "fatal"},
      {"fatal error message", R"({"type": "signal", "signal": {"name": "SIGTRAP"}})",
       "Fatal error:  Index out of range \n", "Fatal error", "Index out of range", "signal",
       "fatal"},
      {"bare precondition", R"({"type": "mach"})", "Precondition failed", "Precondition failed",
       "Precondition failed", "mach", "fatal"},
      {"unmatched message with reason",
       R"({"type": "signal", "reason": "r", "signal": {"name": "SIGABRT"}})", "something else",
       "SIGABRT", "r", "signal", "fatal"},
      {"unmatched message without reason", R"({"type": "signal", "signal": {"name": "SIGABRT"}})",
       "something else", "SIGABRT", "something else", "signal", "fatal"},
      {"exception without name",
       R"({"type": "nsexception", "nsexception": {}, "signal": {"name": "SIGABRT"}})", nullptr,
       "NSException", "(SIGABRT)", "nsexception", "fatal"},
      {"signal only", R"({"type": "signal", "signal": {"name": "SIGTRAP", "signal": 5}})", nullptr,
       "SIGTRAP", "(SIGTRAP)", "signal", "fatal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json report{{"crash", {{"error", Json::parse(c.error)}}}};
    // The message sits in the second image, so the mapping has to look beyond the first.
    if (c.crashMessage)
      report["binary_images"] =
          Json::array({Json::object(), {{"crash_info_message", c.crashMessage}}});
    const Json mapped = item(report, {});
    const Json value = exceptionValue(mapped);
    EXPECT_EQ(value.at("type"), c.type);
    EXPECT_EQ(value.at("value"), c.value);
    EXPECT_EQ(value.at("mechanism").at("type"), c.mechanism);
    EXPECT_EQ(mapped.at("level"), c.level);
  }
}

// A crashed thread whose first two entries repeat one address, with a frame
// record at its frame pointer that saved the return address 0x1000123.
Json staleLinkRegisterReport() {
  // 64 hexadecimal digits are 32 bytes of stack. The frame record at byte 16 is the saved frame
  // pointer, left as zero, followed by the saved return address.
  std::string stack(64, '0');
  // fp = dump start + 16; the saved address is the 8 bytes at fp + 8.
  const std::string saved = "2301000100000000";  // 0x1000123, little-endian
  // Byte 24 starts at digit 48 and the 16 digits end at digit 64, the dump's end, so the record is
  // just covered.
  stack.replace((16 + 8) * 2, saved.size(), saved);
  stack.resize((16 + 16) * 2, '0');
  // The image spans 0x1000000 up to 0x1001000, so the saved 0x1000123 lies in it, without which it
  // would not be inserted.
  return Json{
      {"crash",
       {{"threads",
         Json::array({{{"crashed", true},
                       {"registers", {{"basic", {{"fp", 0x7000 + 16}}}}},
                       {"stack", {{"dump_start", 0x7000}, {"contents", stack}}},
                       {"backtrace",
                        {{"contents", Json::array({{{"instruction_addr", 0x1000010}},
                                                   {{"instruction_addr", 0x1000010}},
                                                   {{"instruction_addr", 0x1000200}}})}}}}})}}},
      {"binary_images", Json::array({{{"image_addr", 0x1000000},
                                      {"image_size", 0x1000},
                                      {"name", "/opt/app/lib/libown.so"}}})}};
}

TEST(CrashMapping, AStaleLinkRegisterIsRepairedFromTheFrameRecord) {
  const Json mapped = item(staleLinkRegisterReport(), {});
  const Json frames = mapped.at("threads").at(0).at("frames");
  // The repeated 0x1000010 is dropped and 0x1000123 takes its place between the crash site and the
  // outer caller. Mapped frames run outermost first, so the crash site is last.
  EXPECT_EQ(addresses(frames), (std::vector<std::string>{"0x1000200", "0x1000123", "0x1000010"}));
  EXPECT_EQ(frames.at(1).at("image_addr"), "0x1000000");
  // The exception's trace holds the same frames as the crashed thread, so the repair must reach
  // both.
  EXPECT_EQ(exceptionValue(mapped).at("stacktrace"),
            (Json{{"frames", frames}, {"adjust", "all_but_first"}}));

  // Without a usable frame record only the repeat goes.
  Json noStack = staleLinkRegisterReport();
  // The frame pointer remains, but there is no memory to read the record from, so three entries
  // become two.
  noStack["crash"]["threads"][0].erase("stack");
  EXPECT_EQ(addresses(item(noStack, {}).at("threads").at(0).at("frames")),
            (std::vector<std::string>{"0x1000200", "0x1000010"}));
}

TEST(CrashMapping, AddressesKeep36BitsUnlessTheReportIsFromLinux) {
  Json report = Json::parse(R"({"crash": {"threads": [{"backtrace": {"contents": [
    {"instruction_addr": "0x7f123456789a", "object_addr": "0x7f1234560000"}]}}]},
    "binary_images": [{"image_addr": 139716164190208, "image_size": 65536, "name": "/x/libz.so",
                       "uuid": "ABCDEF", "cpu_type": 16777223, "cpu_subtype": 3}]})");
  // Without a system_name the instruction address keeps its lowest nine hexadecimal digits:
  // 0x7f123456789a becomes 0x23456789a. The image address that the frame names is not cut.
  Json mapped = item(report, {});
  EXPECT_EQ(mapped.at("threads").at(0).at("frames").at(0).at("instruction_addr"), "0x23456789a");
  EXPECT_EQ(mapped.at("threads").at(0).at("frames").at(0).at("image_addr"), "0x7f1234560000");
  EXPECT_EQ(mapped.at("debug_meta").at("images").at(0).at("type"), "macho");

  // As a Linux report the same input keeps the whole address and lists the image as elf. The uuid
  // is put in lower case and serves as debug_id too, and an absent image_vmaddr becomes 0x0.
  report["system"] = Json{{"system_name", "Linux"}};
  mapped = item(report, {});
  EXPECT_EQ(mapped.at("threads").at(0).at("frames").at(0).at("instruction_addr"), "0x7f123456789a");
  EXPECT_EQ(mapped.at("debug_meta").at("images"), Json::parse(R"([{"type": "elf",
    "image_addr": "0x7f1234560000", "image_size": 65536, "image_vmaddr": "0x0",
    "code_file": "/x/libz.so", "debug_id": "abcdef", "uuid": "abcdef", "arch": "x86_64"}])"));
}

TEST(CrashMapping, FramesAreInAppInsideTheApplicationFolderOrByName) {
  // The backtrace entries cover an image in the executable's folder, one outside it, one named in
  // includes, one that is not listed, an unreadable address and an address without an image.
  const Json report = Json::parse(R"({
    "system": {"CFBundleExecutablePath": "/opt/Larkwell/bin/larkwell", "CFBundleExecutable": "larkwell"},
    "binary_images": [
      {"image_addr": 4096, "image_size": 4096, "name": "/opt/Larkwell/bin/larkwell"},
      {"image_addr": 4096, "image_size": 4096, "name": "/second/listing/of/the/same/address"},
      {"image_addr": 65536, "image_size": 4096, "name": "/usr/lib/x86_64-linux-gnu/libc.so.6"},
      {"image_addr": 131072, "image_size": 4096, "name": "/usr/lib/libOwnPlugin.so"},
      {"image_addr": 999999, "image_size": 1, "name": "/never/referenced.so"}],
    "crash": {"threads": [
      {"index": 7, "name": "main", "crashed": true, "current_thread": true, "backtrace": {"contents": [
        {"instruction_addr": 4100, "object_addr": 4096, "symbol_name": "own", "symbol_addr": 4097},
        {"instruction_addr": 65540, "object_addr": 65536, "symbol_name": "raise", "symbol_addr": 65537},
        {"instruction_addr": 131080, "object_addr": 131072, "symbol_name": "plugin"},
        {"instruction_addr": 200000, "object_addr": 200000, "object_name": "gone.so", "symbol_name": "gone"},
        {"instruction_addr": "not a number"},
        {"instruction_addr": 300000}]}},
      {"dispatch_queue": "worker-queue"}]}})");
  const Json mapped = item(report, {"libOwnPlugin.so"});
  // Five of the six entries remain, in reverse order, because the unreadable address is dropped.
  // The frame at 0x1004 takes the first of the two images at 0x1000; the one at 0x30d40 has no
  // listed image and falls back to its object_name. In-app frames come without function and
  // symbol_addr, though the report names their symbols.
  const Json expectedFrames = Json::parse(R"([
    {"instruction_addr": "0x493e0", "in_app": false},
    {"instruction_addr": "0x30d40", "image_addr": "0x30d40", "package": "gone.so", "in_app": false, "function": "gone"},
    {"instruction_addr": "0x20008", "image_addr": "0x20000", "package": "/usr/lib/libOwnPlugin.so", "in_app": true},
    {"instruction_addr": "0x10004", "image_addr": "0x10000", "package": "/usr/lib/x86_64-linux-gnu/libc.so.6",
     "in_app": false, "function": "raise", "symbol_addr": "0x10001"},
    {"instruction_addr": "0x1004", "image_addr": "0x1000", "package": "/opt/Larkwell/bin/larkwell", "in_app": true}])");
  // The second thread has no index and gets its position, 1, as id; its dispatch queue stands in
  // for the name.
  EXPECT_EQ(mapped.at("threads"), (Json::array({{{"id", 7},
                                                 {"name", "main"},
                                                 {"crashed", true},
                                                 {"current", true},
                                                 {"frames", expectedFrames}},
                                                {{"id", 1},
                                                 {"name", "worker-queue"},
                                                 {"crashed", false},
                                                 {"current", false},
                                                 {"frames", Json::array()}}})));
  // An image is listed only if a frame points at its address, so both entries at 4096 are here and
  // the one at 999999 is not.
  std::vector<std::string> files;
  for (const auto& image : mapped.at("debug_meta").at("images"))
    files.push_back(image.at("code_file"));
  EXPECT_EQ(files, (std::vector<std::string>{
                       "/opt/Larkwell/bin/larkwell", "/second/listing/of/the/same/address",
                       "/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/libOwnPlugin.so"}));
}

TEST(CrashMapping, TimeTagContextsAndSnapshotComeFromTheReport) {
  // A numeric timestamp counts microseconds: 1767225600123456 is 123 milliseconds into 2026. The
  // snapshot is JSON text inside the report and has to be parsed a second time.
  Json report = Json::parse(R"({
    "report": {"timestamp": 1767225600123456, "id": "r-1"},
    "system": {"system_name": "Linux", "system_version": "6.1.0", "os_version": "6.1.0-18-amd64",
               "machine": "ThinkPad", "cpu_arch": "x86_64", "CFBundleShortVersionString": "1.2",
               "CFBundleVersion": "7", "CFBundleIdentifier": "larkwell"},
    "user": {"telvar": "{\"distinct_id\":\"u-1\"}"}})");
  Json mapped = item(report, {});
  EXPECT_EQ(mapped.at("ts"), "2026-01-01T00:00:00.123Z");
  EXPECT_EQ(mapped.at("tags"), (Json{{"crash_report_id", "r-1"}}));
  EXPECT_EQ(mapped.at("contexts"), Json::parse(R"({
    "os": {"name": "Linux", "version": "6.1.0", "build": "6.1.0-18-amd64"},
    "device": {"model": "ThinkPad", "arch": "x86_64"},
    "app": {"version": "1.2", "build": "7", "id": "larkwell"}})"));
  EXPECT_EQ(mapped.at("snapshot"), (Json{{"distinct_id", "u-1"}}));

  // 01:00 at offset +01:00 is written as midnight UTC. An id that is not text gives no tag, and
  // "[1, 2]" is valid JSON but no object, so there is no snapshot.
  report["report"] = Json{{"timestamp", "2026-01-01T01:00:00+01:00"}, {"id", 5}};
  report["user"]["telvar"] = "[1, 2]";
  mapped = item(report, {});
  EXPECT_EQ(mapped.at("ts"), "2026-01-01T00:00:00.000Z");
  EXPECT_FALSE(mapped.contains("tags"));
  EXPECT_FALSE(mapped.contains("snapshot"));

  // A time that does not read leaves the key out instead of putting another time there.
  report["report"]["timestamp"] = "yesterday";
  EXPECT_FALSE(item(report, {}).contains("ts"));
}

TEST(CrashMapping, NumbersReadFromNumbersHexAndDecimalText) {
  // The rejected rows mark the edges: a prefix without digits, a trailing space, a minus sign, and
  // 18446744073709551616, which is one more than 64 bits hold and must not wrap to 0.
  const std::pair<Json, std::optional<uint64_t>> cases[] = {
      {Json(42), 42},
      {Json(18446744073709551615ull), 18446744073709551615ull},
      {Json(-1), std::nullopt},
      {Json("0x1F"), 31},
      {Json("0xff"), 255},
      {Json("0x"), std::nullopt},
      {Json("0xzz"), std::nullopt},
      {Json("+17"), 17},
      {Json("17 "), std::nullopt},
      {Json("-3"), std::nullopt},
      {Json("18446744073709551616"), std::nullopt},
      {Json(true), std::nullopt},
      {Json(), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(CrashMapping::u64(value), expected);
  }
  // A null pointer picks the pointer overload and gives the same result as a JSON null.
  EXPECT_EQ(CrashMapping::u64(nullptr), std::nullopt);
}

TEST(CrashMapping, AVeryLongCrashMessageIsMatchedWithoutExhaustingTheStack) {
  const std::string message = "Assertion failed: " + std::string(4'000'000, 'x');
  const auto match = CrashMapping::fatalMatch(message);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->kind, "Assertion failed");
  // The count includes the space after the colon, which fatalMatch leaves in place.
  EXPECT_EQ(match->detail->size(), 4'000'001u);
}

}  // namespace
}  // namespace larkwell::telvar
