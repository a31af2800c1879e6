#pragma once
// How the application writes times, counts and lists: in the user's current
// locale and calendar (ICU's defaults) and time zone (the system's rules for
// TZ), read at the moment of use, so every view that shows a time or a count
// gives the same text.

#include <QString>

#include <concepts>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/foundation/timestamp.h"

namespace larkwell::Format {

// The text a missing number shows: an en dash.
inline const QString kMissing = QStringLiteral("\u2013");

// Hour and minute, with the AM/PM marker where the locale uses one ("3:05 PM",
// "15:05").
QString time(Timestamp t);
// Abbreviated weekday and month, day, hour and minute ("Tue, Mar 3, 3:05 PM").
QString dayTime(Timestamp t);
// Abbreviated month and day ("Mar 3"). `short` is a keyword, hence the underscore.
QString short_(Timestamp t);

// A count in the locale's short compact notation ("950", "1.2K"); none: "–".
QString compact(std::optional<int64_t> value);
// A measurement in compact notation with at most one fraction digit ("3",
// "15.6K"); none, or not a finite number: "–".
QString compact(std::optional<double> value);
template <std::integral T>
QString compact(T value) {
  return compact(std::optional<int64_t>(static_cast<int64_t>(value)));
}
inline QString compact(double value) {
  return compact(std::optional<double>(value));
}
inline QString compact(std::nullopt_t) {
  return kMissing;
}

// An outlier score (views or likes over the account's usual figure): at most
// one fraction digit, no compaction, then "×" ("2.4×", "1×"); none, or not a
// finite number: "–".
QString outlier(std::optional<double> value);

// Names joined into one phrase by the locale's list rules ("X, Instagram, and
// Threads").
QString joined(const std::vector<QString>& items);

}  // namespace larkwell::Format
