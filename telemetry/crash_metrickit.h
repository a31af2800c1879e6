#pragma once
// The mapping of a system diagnostic payload (crashes, main-thread hangs and
// CPU-usage exceptions, as JSON) into error items of the crash items' form.
// Nothing on Linux delivers such payloads, so the kit never subscribes; the
// mapping stands ready for a source that does.

#include <optional>
#include <string>
#include <vector>

#include "core/foundation/json.h"
#include "core/foundation/timestamp.h"

namespace larkwell::telvar::MetricKitMapper {

// The name of an exception number of the payloads' numbering, or none.
std::optional<std::string> machName(uint64_t exception);

// Every diagnostic of the payload as one item: crashes, hangs, then CPU
// exceptions, each in its array's order. `now` stands in for a payload
// without a readable end time; `executable` is the main program's file name,
// whose frames are in-app like those of `includes`.
std::vector<Json> items(const Json& payload, const std::vector<std::string>& includes,
                        Timestamp now, const std::string& executable);

// One diagnostic as an item.
Json item(const std::string& kind, const std::string& level, const std::string& type,
          const std::string& value, const Json& diagnostic, Timestamp ts,
          const std::vector<std::string>& includes, const std::string& executable);

// "yyyy-MM-dd HH:mm:ss" in the local time zone, else ISO 8601; none when
// neither reads.
std::optional<Timestamp> parseDate(const std::string& text);

}  // namespace larkwell::telvar::MetricKitMapper
