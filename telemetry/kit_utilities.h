#pragma once
// Small pieces the whole telemetry kit shares: a crash-safe owner-only file
// write, the JSON-safe copy of a value, the kit's one time format,
// time-ordered version-7 identifiers, gzip compression of upload bodies and
// the service name. Everything here is safe from any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/json.h"
#include "core/foundation/timestamp.h"

namespace larkwell::telvar {

// Replaces the file at `target` with `data` so that a reader sees the old or
// the new content, never a part. The bytes go to a hidden temporary file beside
// the target ("." + name + "." + UUID + ".tmp"), created exclusively with mode
// 0600 (the kit's files hold identifiers, breadcrumbs and errors), then renamed
// onto it. Throws std::system_error; the target is then unchanged and the
// temporary file gone.
void atomicWrite(std::string_view data, const std::filesystem::path& target);

// A copy of `value` that the JSON writer accepts: non-finite numbers are left
// out (an array element or object key holding one disappears), and a value
// that is itself non-finite, discarded or binary gives none.
std::optional<Json> jsonSafe(const Json& value);

// The compact text of a JSON value, invalid UTF-8 replaced by U+FFFD, or none
// for a value jsonSafe would not keep whole.
std::optional<std::string> compactJson(const Json& value);

namespace Time {
// "2026-03-04T05:06:07.089Z": three fractional digits, UTC.
std::string format(Timestamp t);
// ISO 8601 date and time with "Z" or a numeric offset ("+02:00", "+0200"), with
// or without fractional seconds (any number of digits, cut to milliseconds).
std::optional<Timestamp> parse(std::string_view text);
}  // namespace Time

namespace UUIDv7 {
// A new version-7 UUID for the time `ms` (milliseconds since 1970), lower case
// with dashes. Within a process the texts increase strictly, also within one
// millisecond and when the clock steps back: a 12-bit counter below the time
// carries into the next millisecond.
std::string make(uint64_t ms);
}  // namespace UUIDv7

namespace Gzip {
// One complete gzip stream (RFC 1952) of `data`, or none on failure.
std::optional<std::string> compress(std::string_view data);
}  // namespace Gzip

namespace Service {
// The service name sent with every item: trimmed, lower case, every character
// other than a-z, 0-9 and "-" replaced by "-", at most 63 characters; "macos"
// when that leaves nothing or there is no name.
std::string resolve(const std::optional<std::string>& service);
}  // namespace Service

}  // namespace larkwell::telvar
