#pragma once
// The mapping of one stored crash report (a JSON object as the crash handler
// writes it, or as another reporter wrote it) into one error item: the
// exception that ended the process, every thread with its frames, the images
// those frames point into, the crash time, device, system and application
// contexts, and the identity snapshot stored with the report. The mapping
// never fails: every missing or ill-typed key has a fallback.
//
// Addresses keep 48 bits in reports whose "system_name" is "Linux" (what a
// Linux process can address) and 36 bits in any other report.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/json.h"

namespace larkwell::telvar::CrashMapping {

// One report as an item; frames of images named in `includes` or lying in
// the crashed executable's folder are in-app.
Json item(const Json& report, const std::vector<std::string>& includes);

// A number, "0x" and hexadecimal digits, or decimal text with an optional "+",
// as an unsigned 64-bit value; none for anything else.
std::optional<uint64_t> u64(const Json* value);
inline std::optional<uint64_t> u64(const Json& value) {
  return u64(&value);
}

// "mach" without a kind; "cpp" for "cpp_exception", "app_hang" for "hang";
// any other kind as it is.
std::string mechanismType(const std::optional<std::string>& kind);

// A crashed thread's backtrace (innermost first) whose second entry repeats
// the first: the repeat is dropped and, when the thread's stack dump holds the
// frame record at its frame pointer and the saved return address lies in a
// listed image, that address is inserted after the crash site.
Json fixStaleLR(const Json& entries, const Json& thread, const Json& images, uint64_t addressMask);

// The first "Assertion failed", "Fatal error" or "Precondition failed" in a
// crash message, with the text after a ":" that follows it. The same as the
// regular expression "(Assertion failed|Fatal error|Precondition
// failed)(?::\s*([\s\S]*))?" before trimming, written out because the
// standard library's matcher recurses once a character and a long message
// would exhaust the stack.
struct FatalMatch {
  std::string kind;
  std::optional<std::string> detail;
};
std::optional<FatalMatch> fatalMatch(std::string_view message);

}  // namespace larkwell::telvar::CrashMapping
