/*
 * Turns a diagnostic payload into error items. items settles one time for the whole payload, walks
 * the crash, hang and CPU lists in that order and works out each diagnostic's type and value text;
 * item then builds the rest from the call stacks and metadata. Both read nested keys through
 * member, which gives a null for whatever is not there, so a diagnostic with absent or ill-typed
 * parts still becomes an item.
 */
#include "telemetry/crash_metrickit.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>

#include <fmt/format.h>

#include "core/foundation/no_destructor.h"
#include "telemetry/crash_mapping.h"
#include "telemetry/kit_utilities.h"

namespace larkwell::telvar::MetricKitMapper {

namespace {

// Limits the frames taken from one stack, counted from the root: of a chain of 600, the 88 deepest
// are left out.
constexpr std::size_t kMaxChain = 512;

// Returns a reference into object, or to one shared null when object is no JSON object or lacks
// the key, which is why calls can be nested. The argument must outlive the result.
const Json& member(const Json& object, const char* key) {
  static const NoDestructor<Json> kNull;
  if (!object.is_object()) return *kNull;
  const auto it = object.find(key);
  return it == object.end() ? *kNull : *it;
}

// A value as text: text as it is, anything else in its JSON form.
std::string plain(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // The replace handler substitutes invalid UTF-8 in nested strings, where the default one would
  // throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string plainOr(const Json& value, const char* fallback) {
  return value.is_null() ? fallback : plain(value);
}

// Keeps the value's JSON type, so a numeric version stays a number; null turns into empty text.
Json copiedOrEmpty(const Json& object, const char* key) {
  const Json& value = member(object, key);
  return value.is_null() ? Json("") : value;
}

}  // namespace

std::optional<std::string> machName(uint64_t exception) {
  static const NoDestructor<std::map<uint64_t, std::string>> names(
      std::map<uint64_t, std::string>{{1, "EXC_BAD_ACCESS"},
                                      {2, "EXC_BAD_INSTRUCTION"},
                                      {3, "EXC_ARITHMETIC"},
                                      {4, "EXC_EMULATION"},
                                      {5, "EXC_SOFTWARE"},
                                      {6, "EXC_BREAKPOINT"},
                                      {10, "EXC_CRASH"},
                                      {11, "EXC_RESOURCE"},
                                      {12, "EXC_GUARD"}});
  const auto it = names->find(exception);
  if (it == names->end()) return std::nullopt;
  return it->second;
}

std::optional<Timestamp> parseDate(const std::string& text) {
  std::tm parts{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parts);
  // The format must use up the whole text. With anything left over, such as a zone after the
  // seconds, the text goes to Time::parse instead of losing that part.
  if (end && *end == '\0') {
    // Lets mktime decide whether summer time applied on that date; the zero left by the
    // initialiser would claim that it did not.
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    if (seconds != static_cast<std::time_t>(-1))
      return Timestamp::fromMillis(static_cast<int64_t>(seconds) * 1000);
  }
  return Time::parse(text);
}

Json item(const std::string& kind, const std::string& level, const std::string& type,
          const std::string& value, const Json& diagnostic, Timestamp ts,
          const std::vector<std::string>& includes, const std::string& executable) {
  const Json& metaValue = member(diagnostic, "diagnosticMetaData");
  const Json meta = metaValue.is_object() ? metaValue : Json::object();
  const Json& stacks = member(member(diagnostic, "callStackTree"), "callStacks");

  // The map holds one entry per lower-case uuid but sorts its keys, so imageOrder keeps the order
  // of first appearance.
  std::map<std::string, Json> images;
  std::vector<std::string> imageOrder;
  Json threads = Json::array();
  std::optional<std::size_t> attributed;
  if (stacks.is_array()) {
    for (std::size_t i = 0; i < stacks.size(); ++i) {
      const Json& stack = stacks[i];
      std::vector<const Json*> chain;
      const Json* roots = &member(stack, "callStackRootFrames");
      const Json* frame = roots->is_array() && !roots->empty() ? &(*roots)[0] : nullptr;
      // Follows only the first root and the first sub-frame at each level. The pointers refer into
      // diagnostic, which does not change meanwhile.
      while (frame && chain.size() < kMaxChain) {
        chain.push_back(frame);
        const Json& subFrames = member(*frame, "subFrames");
        frame = subFrames.is_array() && !subFrames.empty() ? &subFrames[0] : nullptr;
      }
      Json frames = Json::array();
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Json& source = **it;
        const auto address = CrashMapping::u64(member(source, "address"));
        if (!address) continue;
        Json out{{"instruction_addr", fmt::format("0x{:x}", *address)}};
        const auto offset = CrashMapping::u64(member(source, "offsetIntoBinaryTextSegment"));
        // An offset above the address would wrap the unsigned subtraction, so such a frame keeps
        // its address alone and lists no image. Otherwise 0x11ff with offset 0x100 gives the base
        // 0x10ff.
        if (offset && *offset <= *address) {
          const uint64_t base = *address - *offset;
          out["image_addr"] = fmt::format("0x{:x}", base);
          const Json& binary = member(source, "binaryName");
          bool own = false;
          if (binary.is_string()) {
            const auto& name = binary.get_ref<const std::string&>();
            out["package"] = name;
            // Names are compared whole. An empty executable matches nothing, not even an empty
            // binaryName.
            own = (!executable.empty() && name == executable) ||
                  std::find(includes.begin(), includes.end(), name) != includes.end();
          }
          out["in_app"] = own;
          if (const Json& uuid = member(source, "binaryUUID"); uuid.is_string()) {
            std::string lower = uuid.get<std::string>();
            for (auto& c : lower)
              c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!images.count(lower)) imageOrder.push_back(lower);
            // A later frame with the same uuid overwrites the entry but not its place in
            // imageOrder, so the last frame handled decides the address.
            images[lower] = Json{{"type", "macho"},
                                 {"debug_id", lower},
                                 {"uuid", lower},
                                 {"image_addr", fmt::format("0x{:x}", base)},
                                 {"code_file", binary.is_string() ? binary : Json("")}};
          }
        }
        frames.push_back(std::move(out));
      }
      const Json& flag = member(stack, "threadAttributed");
      const bool crashed = flag.is_boolean() && flag.get<bool>();
      // If several stacks are attributed, the last one counts.
      if (crashed) attributed = i;
      threads.push_back(Json{{"id", i}, {"crashed", crashed}, {"frames", std::move(frames)}});
    }
  }
  Json crashedFrames = Json::array();
  // The trace is a copy of the attributed stack's frames if it has some, otherwise of the first
  // stack's. If those are empty too, the exception gets no stacktrace key.
  if (attributed && !threads[*attributed]["frames"].empty())
    crashedFrames = threads[*attributed]["frames"];
  else if (!threads.empty())
    crashedFrames = threads[0]["frames"];

  Json exception{
      {"type", type},
      {"value", value},
      {"mechanism", {{"type", "metrickit"}, {"handled", false}, {"data", {{"kind", kind}}}}}};
  if (!crashedFrames.empty()) exception["stacktrace"] = Json{{"frames", std::move(crashedFrames)}};

  Json imageList = Json::array();
  for (const auto& uuid : imageOrder) imageList.push_back(images[uuid]);

  Json contexts{{"app",
                 {{"version", copiedOrEmpty(meta, "appVersion")},
                  {"build", copiedOrEmpty(meta, "appBuildVersion")}}},
                {"os", {{"version", copiedOrEmpty(meta, "osVersion")}}},
                {"device", {{"model", copiedOrEmpty(meta, "deviceType")}}}};
  if (kind == "crash") contexts["metrickit"] = meta;

  return Json{{"type", "error"},
              {"level", level},
              {"platform", "native"},
              {"ts", Time::format(ts)},
              {"exception", {{"values", Json::array({std::move(exception)})}}},
              {"threads", std::move(threads)},
              {"debug_meta", {{"images", std::move(imageList)}}},
              {"tags", {{"source", "metrickit"}, {"metrickit.kind", kind}}},
              {"contexts", std::move(contexts)}};
}

std::vector<Json> items(const Json& payload, const std::vector<std::string>& includes,
                        Timestamp now, const std::string& executable) {
  // Stays at now when timeStampEnd is absent, not text or unreadable.
  Timestamp ts = now;
  if (const Json& end = member(payload, "timeStampEnd"); end.is_string())
    if (const auto parsed = parseDate(end.get<std::string>())) ts = *parsed;
  std::vector<Json> result;
  const auto each = [&](const char* key, auto&& make) {
    const Json& list = member(payload, key);
    if (!list.is_array()) return;
    for (const auto& diagnostic : list) {
      const Json& metaValue = member(diagnostic, "diagnosticMetaData");
      // The temporary empty object lives until make returns, so references into it must not be
      // kept longer.
      make(diagnostic, metaValue.is_object() ? metaValue : Json::object());
    }
  };
  each("crashDiagnostics", [&](const Json& diagnostic, const Json& meta) {
    const auto exception = CrashMapping::u64(member(meta, "exceptionType"));
    const auto signal = CrashMapping::u64(member(meta, "signal"));
    std::string type = "Crash";
    // Type 13 has no name, so with signal 9 it becomes "signal 9"; with neither a name nor a
    // signal it stays "Crash".
    if (const auto name = exception ? machName(*exception) : std::nullopt)
      type = *name;
    else if (signal)
      type = fmt::format("signal {}", *signal);
    std::string value;
    if (const Json& reason = member(meta, "terminationReason"); reason.is_string())
      value = reason.get<std::string>();
    // Empty text counts as absent, so an empty terminationReason gives way to the composed message
    // and then to the signal number.
    if (value.empty())
      if (const Json& composed = member(member(meta, "exceptionReason"), "composedMessage");
          composed.is_string())
        value = composed.get<std::string>();
    if (value.empty() && signal) value = fmt::format("signal {}", *signal);
    result.push_back(item("crash", "fatal", type, value, diagnostic, ts, includes, executable));
  });
  each("hangDiagnostics", [&](const Json& diagnostic, const Json& meta) {
    // A numeric duration such as 2.5 is written without a unit.
    result.push_back(item("hang", "warning", "App Hang",
                          "main thread blocked for " + plainOr(member(meta, "hangDuration"), "?"),
                          diagnostic, ts, includes, executable));
  });
  each("cpuExceptionDiagnostics", [&](const Json& diagnostic, const Json& meta) {
    result.push_back(item("cpu_exception", "warning", "CPU Exception",
                          "CPU time " + plainOr(member(meta, "totalCPUTime"), "?") + " over " +
                              plainOr(member(meta, "totalSampledTime"), "?"),
                          diagnostic, ts, includes, executable));
  });
  return result;
}

}  // namespace larkwell::telvar::MetricKitMapper
