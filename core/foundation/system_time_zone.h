#pragma once
// SystemTimeZone: time-zone rules read from the system's zone database (the
// TZif files under /usr/share/zoneinfo, or TZDIR, that `date` and the C
// library read), handed to ICU as its zones. ICU's bundled rules lag behind
// the system's, and every time the application shows, picks or writes must
// agree with the person's other programs; ICU keeps the locale's patterns,
// these zones only turn instants into wall-clock times and back.
//
// Zones are read once and kept; every call hands out a copy of its own, and
// the copies share the zone's transitions, so a copy costs about what one of
// ICU's own zones does. Any thread may call, and any thread may read a zone.

#include <unicode/uversion.h>

#include <memory>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace larkwell::SystemTimeZone {

// The identifier of the zone this process runs in, as the C library finds it:
// TZ ("Area/City", ":Area/City", a path into the database, or a POSIX rule
// such as "EST5EDT,M3.2.0,M11.1.0"; empty is UTC), else the zone that
// /etc/localtime links to or /etc/timezone names, else /etc/localtime itself;
// "UTC" when none gives one.
std::string localId();

// The zone this process runs in (localId()); UTC when the database has no
// such zone and the text is no rule, as the C library then runs on UTC.
std::unique_ptr<icu::TimeZone> local();

// Why local() is UTC in place of the zone the setting names ("TZ names no time
// zone this system knows ..."), for the launch to log; empty when the setting
// is a zone the system knows.
std::string localNotice();

// A zone by identifier ("Europe/Berlin") or POSIX rule; none when the database
// has no such zone and the text is no rule.
std::unique_ptr<icu::TimeZone> named(std::string_view id);

// A zone made from a TZif file's bytes; none when they are not one.
std::unique_ptr<icu::TimeZone> fromTzif(std::string_view id, std::string_view bytes);

// For benchmarks beside ICU's own zones: while on, named() and local() hand
// out ICU's bundled zone of the same identifier (none for one ICU lacks).
void TEST_useIcuZones(bool on);

}  // namespace larkwell::SystemTimeZone
