#pragma once
// CalendarContext: date arithmetic in the user's time zone on the Gregorian
// calendar (ICU). Adding days, weeks or months keeps the wall-clock time across
// a change of daylight saving time, and a month added to the 31st lands on the
// last day of a shorter month. A wall-clock time that a zone skips moves to the
// next valid time; one that it repeats takes its first occurrence.
//
// Immutable once made: any thread may use one context.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/timestamp.h"

namespace larkwell {

class CalendarContext {
 public:
  enum class Unit { day, weekOfYear, month };

  // A time as the zone's clock shows it, to the minute (month and day from 1).
  struct WallClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool operator==(const WallClock&) const = default;
  };
  // Which of the two instants a repeated wall-clock time means.
  enum class Repeated { earlier, later };

  // The time zone this process runs in (TZ, else the system's setting).
  static std::shared_ptr<const CalendarContext> current();
  // A zone by its identifier ("Europe/Berlin"); std::invalid_argument for one
  // the system's zone database does not hold and that is no POSIX rule.
  explicit CalendarContext(std::string_view timeZoneId);
  ~CalendarContext();
  CalendarContext(const CalendarContext&) = delete;
  CalendarContext& operator=(const CalendarContext&) = delete;

  const std::string& timeZoneId() const { return zoneId_; }

  // `t` moved by `amount` units; none when the calendar cannot compute it.
  std::optional<Timestamp> adding(Timestamp t, Unit unit, int64_t amount) const;
  // The first moment of the local day that holds `t`.
  std::optional<Timestamp> startOfDay(Timestamp t) const;
  // The local day that holds `day`, at hour:minute:00.000.
  std::optional<Timestamp> settingTime(Timestamp day, int hour, int minute) const;

  // The wall-clock time this zone shows at `t` (seconds dropped).
  std::optional<WallClock> wallClock(Timestamp t) const;
  // The instant this zone shows as `wall`, at second 0. A time the zone skips
  // is the first one after the gap; one it repeats is the earlier of the two
  // unless `repeated` says otherwise. None for fields out of range.
  std::optional<Timestamp> moment(const WallClock& wall,
                                  Repeated repeated = Repeated::earlier) const;

 private:
  struct Zone;
  std::string zoneId_;
  std::unique_ptr<Zone> zone_;
};

}  // namespace larkwell
