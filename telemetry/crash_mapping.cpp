/*
 * Converts a parsed crash report into the JSON item for one error event. item() drives the work:
 * it fills a Context from the system section and the image list, turns each thread's backtrace
 * into frames with frameOf, then picks a type and value for the exception and adds images, time,
 * contexts and the saved snapshot. frameOf records the image addresses it meets in the Context, so
 * the threads must be handled before the image list is written. Report fields are read through
 * small accessors that treat a missing or wrongly typed field as absent, and numbers go through
 * u64, which takes them as numbers or as text.
 */
#include "telemetry/crash_mapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/foundation/no_destructor.h"
#include "telemetry/crash_images.h"
#include "telemetry/kit_internal.h"
#include "telemetry/kit_utilities.h"

namespace larkwell::telvar::CrashMapping {

namespace {

// Keeps the low 36 bits, the last nine hexadecimal digits: 0x8123400100004000 becomes 0x100004000.
// item() uses it for reports whose system is not Linux.
constexpr uint64_t kReportAddressMask = 0xFFFFFFFFFull;

// Accepts null and non-objects, so lookups can be chained and checked once at the end. The pointer
// leads into the caller's document and lives as long as it does. A field holding JSON null still
// gives a non-null pointer.
const Json* field(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

const Json* objectAt(const Json* object, const char* key) {
  const Json* value = field(object, key);
  return value && value->is_object() ? value : nullptr;
}

const std::string* textAt(const Json* object, const char* key) {
  const Json* value = field(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::string hex(uint64_t value) {
  return fmt::format("0x{:x}", value);
}

std::string lastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A copy of the value the report has, or `fallback` when it has none.
Json copied(const Json* object, const char* key, Json fallback) {
  const Json* value = field(object, key);
  return value && !value->is_null() ? *value : fallback;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// State of one item() call. The JSON pointers in images lead into the report, which must outlive
// it.
struct Context {
  const std::vector<std::string>* includes = nullptr;
  // The names that count as in-app: the caller's list plus the executable and process names from
  // the report.
  std::vector<std::string> names;
  // None when the report gives no executable path.
  std::optional<std::string> appFolder;
  uint64_t mask = kReportAddressMask;
  // Listed images by address, the first of an address winning.
  std::unordered_map<uint64_t, const Json*> images;
  // Addresses of the images that frames refer to, as the report gives them and without the mask.
  std::unordered_set<uint64_t> used;
};

bool inApp(const Context& context, const std::string* path) {
  if (!path) return false;
  // Tested before InApp::check, so the application's folder wins over the system-folder rules
  // there.
  if (context.appFolder) {
    const std::string& folder = *context.appFolder;
    if (*path == folder || (path->size() > folder.size() && path->rfind(folder, 0) == 0 &&
                            (*path)[folder.size()] == '/'))
      return true;
  }
  // A path that gets this far can be in-app only by name, since the folder test has already
  // failed.
  return InApp::check(*path, context.names, context.appFolder.value_or(""));
}

// The entry must have an instruction_addr that u64 can read, because the result is dereferenced
// unchecked; item() filters out the others.
Json frameOf(Context& context, const Json& entry) {
  const auto address = u64(field(&entry, "instruction_addr"));
  Json frame = Json::object();
  frame["instruction_addr"] = hex(*address & context.mask);
  const auto object = u64(field(&entry, "object_addr"));
  if (!object) {
    frame["in_app"] = false;
    return frame;
  }
  // Kept unmasked so that it equals the keys of context.images and the addresses item() compares
  // when it writes the images.
  context.used.insert(*object);
  frame["image_addr"] = hex(*object);
  const auto image = context.images.find(*object);
  // The listed image's name is preferred for the package. The entry's own object_name is only a
  // fallback and does not count towards in_app.
  const std::string* path = image == context.images.end() ? nullptr : textAt(image->second, "name");
  if (path) {
    frame["package"] = *path;
  } else if (const Json* name = field(&entry, "object_name"); name && !name->is_null()) {
    frame["package"] = *name;
  }
  const bool own = inApp(context, path);
  frame["in_app"] = own;
  // Symbol names and addresses from the report are passed on only for code that is not the
  // application's own.
  if (!own) {
    if (const std::string* symbol = textAt(&entry, "symbol_name")) frame["function"] = *symbol;
    if (const auto symbolAddr = u64(field(&entry, "symbol_addr")))
      frame["symbol_addr"] = hex(*symbolAddr);
  }
  return frame;
}

// An absent size or link address is written as 0, while an absent uuid, name or architecture
// leaves its key out.
Json imageOf(const Json& entry, uint64_t address, bool onLinux) {
  Json image{{"type", onLinux ? "elf" : "macho"},
             {"image_addr", hex(address)},
             {"image_size", u64(field(&entry, "image_size")).value_or(0)},
             {"image_vmaddr", hex(u64(field(&entry, "image_vmaddr")).value_or(0))}};
  if (const std::string* uuid = textAt(&entry, "uuid")) {
    std::string lower = *uuid;
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    image["debug_id"] = lower;
    image["uuid"] = std::move(lower);
  }
  if (const std::string* name = textAt(&entry, "name")) image["code_file"] = *name;
  const auto type = u64(field(&entry, "cpu_type"));
  const auto subtype = u64(field(&entry, "cpu_subtype"));
  // Both numbers are needed to name the architecture, and a type archName does not know adds no
  // key.
  if (type && subtype) {
    if (auto arch = archName(static_cast<int64_t>(*type), static_cast<int64_t>(*subtype)))
      image["arch"] = std::move(*arch);
  }
  return image;
}

Json metaOf(const Json* signal, const Json* mach) {
  Json meta = Json::object();
  if (signal)
    meta["signal"] = Json{{"number", copied(signal, "signal", 0)},
                          {"name", copied(signal, "name", "")},
                          {"code", copied(signal, "code", 0)},
                          {"code_name", copied(signal, "code_name", "")}};
  if (mach)
    meta["mach_exception"] = Json{{"exception", copied(mach, "exception", 0)},
                                  {"code", copied(mach, "code", 0)},
                                  {"subcode", copied(mach, "subcode", 0)},
                                  {"name", copied(mach, "exception_name", "")}};
  return meta;
}

}  // namespace

// Reads a non-negative integer from a JSON number or text. Null, negative, overflowing and
// malformed values all give none, so callers need a single test.
std::optional<uint64_t> u64(const Json* value) {
  if (!value) return std::nullopt;
  switch (value->type()) {
    case Json::value_t::number_unsigned:
      return value->get<uint64_t>();
    case Json::value_t::number_integer: {
      const auto number = value->get<int64_t>();
      if (number < 0) return std::nullopt;
      return static_cast<uint64_t>(number);
    }
    case Json::value_t::number_float: {
      const double number = value->get<double>();
      // The limit is 2^64. Converting a double outside the target's range is undefined, so the
      // test must come before the cast, which drops the fraction: 2.7 gives 2.
      if (!std::isfinite(number) || number < 0 || number >= 18446744073709551616.0)
        return std::nullopt;
      return static_cast<uint64_t>(number);
    }
    case Json::value_t::string: {
      std::string_view text = value->get_ref<const std::string&>();
      int base = 10;
      // Only a lower-case 0x prefix selects base 16: "0x1f" is 31, and "1f" is refused.
      if (text.rfind("0x", 0) == 0) {
        text.remove_prefix(2);
        base = 16;
      } else if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
      }
      // Refuses a bare "0x" or "+", and a second sign as in "+-5" or "0x-5".
      if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
      uint64_t number = 0;
      const auto [end, error] =
          std::from_chars(text.data(), text.data() + text.size(), number, base);
      // The whole text must be digits, so "12ab" gives none instead of 12; a value beyond 64 bits
      // sets error.
      if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return number;
    }
    default:
      return std::nullopt;
  }
}

std::string mechanismType(const std::optional<std::string>& kind) {
  if (!kind) return "mach";
  if (*kind == "cpp_exception") return "cpp";
  if (*kind == "hang") return "app_hang";
  return *kind;
}

// Picks the phrase that occurs earliest in the message, whatever its place in the list. "main:
// Fatal error: no value" gives the kind "Fatal error" and the detail " no value", whose leading
// space item() trims.
std::optional<FatalMatch> fatalMatch(std::string_view message) {
  std::optional<FatalMatch> best;
  std::size_t bestAt = std::string_view::npos;
  for (const std::string_view kind : {"Assertion failed", "Fatal error", "Precondition failed"}) {
    const auto at = message.find(kind);
    // Also skips a phrase that was not found, since npos is never below bestAt.
    if (at >= bestAt) continue;
    bestAt = at;
    best = FatalMatch{std::string(kind), std::nullopt};
    const auto after = message.substr(at + kind.size());
    // Without a colon right after the phrase the detail stays none, and item() uses the whole
    // message.
    if (!after.empty() && after.front() == ':') best->detail = std::string(after.substr(1));
  }
  return best;
}

// When the two innermost entries have the same address, drops the second and tries to put the
// caller's return address in its place, read from the stack dump just above the saved frame
// pointer. The other entries are left as they are.
Json fixStaleLR(const Json& entries, const Json& thread, const Json& images, uint64_t addressMask) {
  if (!entries.is_array() || entries.size() < 2) return entries;
  const auto first = u64(field(&entries[0], "instruction_addr"));
  const auto second = u64(field(&entries[1], "instruction_addr"));
  if (!first || !second || *first != *second) return entries;
  Json repaired = entries;
  // Removed before the stack is consulted, so each early return below still yields a list without
  // the duplicate.
  repaired.erase(1);
  const auto fp = u64(field(objectAt(objectAt(&thread, "registers"), "basic"), "fp"));
  if (!fp) return repaired;
  const Json* stack = objectAt(&thread, "stack");
  const auto start = u64(field(stack, "dump_start"));
  const std::string* contents = textAt(stack, "contents");
  if (!start || !contents || *fp < *start) return repaired;
  const uint64_t offset = *fp - *start;
  // contents holds two hexadecimal digits a byte, and 16 bytes must be present from fp on. With
  // dump_start 0x1000 and fp 0x1010 the offset is 16, so at least 32 bytes are needed. The first
  // test keeps offset + 16 from wrapping.
  if (offset > contents->size() || contents->size() / 2 < offset + 16) return repaired;
  uint64_t saved = 0;
  for (int i = 0; i < 8; ++i) {
    // Skips the 8 bytes at fp and reads the next 8. With offset 16 these are bytes 24 to 31, the
    // characters 48 to 63.
    const std::size_t at = static_cast<std::size_t>((offset + 8 + static_cast<uint64_t>(i)) * 2);
    unsigned byte = 0;
    const auto [end, error] =
        std::from_chars(contents->data() + at, contents->data() + at + 2, byte, 16);
    // The end test catches a pair such as "4g", where from_chars succeeds after one digit.
    if (error != std::errc() || end != contents->data() + at + 2) return repaired;
    // The lowest byte comes first: "0040000001000000" gives 0x100004000.
    saved |= static_cast<uint64_t>(byte) << (8 * i);
  }
  saved &= addressMask;
  if (saved == 0 || !images.is_array()) return repaired;
  for (const auto& image : images) {
    const auto addr = u64(field(&image, "image_addr"));
    const auto size = u64(field(&image, "image_size"));
    // The value is accepted only inside a listed image; anything else on the stack would make a
    // false frame.
    if (!addr || !size || saved < *addr || saved - *addr >= *size) continue;
    const std::string* name = textAt(&image, "name");
    // Goes where the duplicate was. object_addr is copied as the image gives it, so frameOf finds
    // the same image again.
    repaired.insert(repaired.begin() + 1,
                    Json{{"instruction_addr", saved},
                         {"object_addr", copied(&image, "image_addr", 0)},
                         {"object_name", name ? lastComponent(*name) : std::string()}});
    return repaired;
  }
  return repaired;
}

Json item(const Json& report, const std::vector<std::string>& includes) {
  // A lasting empty array to refer to, so that images and entries can be used without null checks.
  static const NoDestructor<Json> kEmptyArray(Json::array());
  const Json* crash = objectAt(&report, "crash");
  const Json* error = objectAt(crash, "error");
  const Json* system = objectAt(&report, "system");
  const Json* reportInfo = objectAt(&report, "report");
  const Json* listed = field(&report, "binary_images");
  const Json& images = listed && listed->is_array() ? *listed : *kEmptyArray;

  Context context;
  context.includes = &includes;
  const std::string* systemName = textAt(system, "system_name");
  const bool onLinux = systemName && *systemName == "Linux";
  context.mask = onLinux ? internal::kProcessAddressMask : kReportAddressMask;
  // /opt/app/bin/tool gives /opt/app/bin.
  if (const std::string* exe = textAt(system, "CFBundleExecutablePath")) {
    const auto slash = exe->rfind('/');
    context.appFolder = slash == std::string::npos ? std::string() : exe->substr(0, slash);
  }
  context.names = includes;
  for (const std::string* name :
       {textAt(system, "CFBundleExecutable"), textAt(system, "process_name"),
        textAt(reportInfo, "process_name")})
    if (name) context.names.push_back(*name);
  for (const auto& image : images)
    if (const auto addr = u64(field(&image, "image_addr")))
      context.images.try_emplace(*addr, &image);

  Json threads = Json::array();
  Json crashedFrames = Json::array();
  if (const Json* list = field(crash, "threads"); list && list->is_array()) {
    for (const auto& thread : *list) {
      const Json* backtrace = field(objectAt(&thread, "backtrace"), "contents");
      // Declared outside the branch below because entries may point to it until the frames are
      // built.
      Json fixed;
      const Json* entries = backtrace && backtrace->is_array() ? backtrace : &*kEmptyArray;
      const Json* crashedFlag = field(&thread, "crashed");
      const bool crashed = crashedFlag && crashedFlag->is_boolean() && crashedFlag->get<bool>();
      if (crashed) {
        fixed = fixStaleLR(*entries, thread, images, context.mask);
        entries = &fixed;
      }
      Json frames = Json::array();
      // The report lists the innermost entry first, and the frames go out in the opposite order.
      // Entries without a readable address are dropped here, which frameOf relies on.
      for (auto it = entries->rbegin(); it != entries->rend(); ++it)
        if (u64(field(&*it, "instruction_addr"))) frames.push_back(frameOf(context, *it));
      Json object = Json::object();
      const Json* index = field(&thread, "index");
      // Without an index, the thread's position in the output serves as its id, as it has not been
      // added yet.
      object["id"] = index && !index->is_null() ? *index : Json(threads.size());
      object["crashed"] = crashed;
      object["current"] = copied(&thread, "current_thread", false);
      if (const Json* name = field(&thread, "name"); name && !name->is_null())
        object["name"] = *name;
      else if (const Json* queue = field(&thread, "dispatch_queue"); queue && !queue->is_null())
        object["name"] = *queue;
      // Copied before frames is moved away. If several threads are marked as crashed, the last one
      // supplies the exception's stack.
      if (crashed) crashedFrames = frames;
      object["frames"] = std::move(frames);
      threads.push_back(std::move(object));
    }
  }

  std::optional<std::string> kind;
  if (const std::string* type = textAt(error, "type")) kind = *type;
  const Json* mach = objectAt(error, "mach");
  const Json* signal = objectAt(error, "signal");
  const Json* nsexception = objectAt(error, "nsexception");
  const Json* cppException = objectAt(error, "cpp_exception");
  const std::string* reasonText = textAt(error, "reason");
  const std::string reason = reasonText ? *reasonText : std::string();

  // The first image that carries a message supplies it.
  std::optional<std::string> crashMessage;
  for (const auto& image : images)
    if (const std::string* message = textAt(&image, "crash_info_message")) {
      crashMessage = *message;
      break;
    }

  // The most specific source wins: a language exception named by the report's type, then a fatal
  // phrase in the crash message, then the Mach exception name, then the signal name.
  std::string type;
  std::string value;
  if (kind == "nsexception" && nsexception) {
    const std::string* name = textAt(nsexception, "name");
    const std::string* own = textAt(nsexception, "reason");
    type = name ? *name : "NSException";
    value = own ? *own : reason;
  } else if (kind == "cpp_exception" && cppException) {
    const std::string* name = textAt(cppException, "name");
    type = name ? *name : "C++ exception";
    value = reason;
  } else if (const auto fatal = crashMessage ? fatalMatch(*crashMessage) : std::nullopt) {
    type = fatal->kind;
    // "Fatal error: no value" gives the value "no value". If nothing follows the colon the value
    // is empty and the fallback below restores the whole message.
    value = fatal->detail ? trimmed(*fatal->detail) : *crashMessage;
  } else if (const std::string* exceptionName = textAt(mach, "exception_name")) {
    type = *exceptionName;
    value = reason;
  } else {
    const std::string* name = textAt(signal, "name");
    type = name ? *name : "Crash";
    value = reason;
  }
  // Without a crash message the text is composed from the parts at hand, such as "EXC_BAD_ACCESS
  // (SIGSEGV) at 0x10".
  if (value.empty()) {
    if (crashMessage) {
      value = *crashMessage;
    } else {
      std::string composed;
      if (const std::string* name = textAt(mach, "exception_name")) composed = *name;
      if (const std::string* name = textAt(signal, "name"); name && !name->empty()) {
        if (!composed.empty()) composed += ' ';
        composed += "(" + *name + ")";
      }
      if (const auto address = u64(field(error, "address"))) composed += " at " + hex(*address);
      value = std::move(composed);
    }
  }

  Json exception{{"type", std::move(type)},
                 {"value", std::move(value)},
                 {"mechanism",
                  {{"type", mechanismType(kind)},
                   {"handled", false},
                   {"synthetic", false},
                   {"meta", metaOf(signal, mach)}}}};
  if (!crashedFrames.empty())
    exception["stacktrace"] =
        Json{{"frames", std::move(crashedFrames)}, {"adjust", "all_but_first"}};

  // Only images that some frame referred to are written, so this must follow the thread loop.
  Json imageList = Json::array();
  for (const auto& image : images)
    if (const auto addr = u64(field(&image, "image_addr")); addr && context.used.count(*addr))
      imageList.push_back(imageOf(image, *addr, onLinux));

  Json item{{"type", "error"},
            {"level", kind == "hang" ? "warning" : "fatal"},
            {"platform", "native"},
            {"exception", {{"values", Json::array({std::move(exception)})}}},
            {"threads", std::move(threads)},
            {"debug_meta", {{"images", std::move(imageList)}}}};

  if (const Json* timestamp = field(reportInfo, "timestamp")) {
    if (timestamp->is_number()) {
      // A number is taken as microseconds: 1700000000123456 becomes 1700000000123 milliseconds. A
      // timestamp that cannot be read leaves ts out.
      if (const auto micros = u64(timestamp))
        item["ts"] = Time::format(Timestamp::fromMillis(static_cast<int64_t>(*micros / 1000)));
    } else if (timestamp->is_string()) {
      if (const auto parsed = Time::parse(timestamp->get_ref<const std::string&>()))
        item["ts"] = Time::format(*parsed);
    }
  }
  if (const std::string* id = textAt(reportInfo, "id"))
    item["tags"] = Json{{"crash_report_id", *id}};

  // Absent name and version become empty strings, so their keys are present in any case; build is
  // added only when the report has it.
  Json os{{"name", copied(system, "system_name", "")},
          {"version", copied(system, "system_version", "")}};
  if (const Json* build = field(system, "os_version"); build && !build->is_null())
    os["build"] = *build;
  item["contexts"] =
      Json{{"os", std::move(os)},
           {"device",
            {{"model", copied(system, "machine", "")}, {"arch", copied(system, "cpu_arch", "")}}},
           {"app",
            {{"version", copied(system, "CFBundleShortVersionString", "")},
             {"build", copied(system, "CFBundleVersion", "")},
             {"id", copied(system, "CFBundleIdentifier", "")}}}};

  // The user section holds the snapshot as JSON text. Text that does not parse to an object is
  // dropped, and the rest of the item is kept.
  if (const std::string* text = textAt(objectAt(&report, "user"), "telvar")) {
    auto snapshot = JSONCoding::tryParse(*text);
    if (snapshot && snapshot->is_object()) item["snapshot"] = std::move(*snapshot);
  }
  return item;
}

}  // namespace larkwell::telvar::CrashMapping
