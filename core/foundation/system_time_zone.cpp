#include "core/foundation/system_time_zone.h"

#include <unicode/dtrule.h>
#include <unicode/rbtz.h>
#include <unicode/simpletz.h>
#include <unicode/tzrule.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/foundation/no_destructor.h"
#include "core/foundation/timestamp.h"

namespace larkwell::SystemTimeZone {

namespace {

constexpr int32_t kMsPerSecond = 1000;
// ICU's calendars reach about ±5.8 million years; the "big bang" transition
// some files start with lies far before that.
constexpr int64_t kEarliestSecond = -184303902528LL;

// ---- POSIX rules (the TZ variable, and the footer of a TZif file) ----------

struct PosixDay {
  enum class Kind { weekOfMonth, julianNoLeap, zeroBased } kind = Kind::weekOfMonth;
  int month = 0;  // 1..12
  int week = 0;   // 1..5, 5 being the last
  int weekday = 0;
  int day = 0;
  int32_t secondsInDay = 2 * 3600;
};

struct PosixRule {
  std::string stdName;
  int32_t stdOffset = 0;  // seconds east of UTC
  std::optional<std::string> dstName;
  int32_t dstOffset = 0;
  std::optional<PosixDay> start, end;
};

class PosixReader {
 public:
  explicit PosixReader(std::string_view text) : text_(text) {}

  std::optional<PosixRule> rule() {
    PosixRule out;
    auto name = readName();
    if (!name) return std::nullopt;
    out.stdName = *name;
    auto offset = readTime(24 * 3600);
    if (!offset) return std::nullopt;
    out.stdOffset = -*offset;
    if (done()) return out;
    name = readName();
    if (!name) return std::nullopt;
    out.dstName = *name;
    out.dstOffset = out.stdOffset + 3600;
    if (!done() && peek() != ',') {
      offset = readTime(24 * 3600);
      if (!offset) return std::nullopt;
      out.dstOffset = -*offset;
    }
    if (done()) {
      // The C library's default for a rule that names no days.
      out.start = PosixDay{PosixDay::Kind::weekOfMonth, 3, 2, 0, 0, 2 * 3600};
      out.end = PosixDay{PosixDay::Kind::weekOfMonth, 11, 1, 0, 0, 2 * 3600};
      return out;
    }
    if (!take(',')) return std::nullopt;
    out.start = readDay();
    if (!out.start || !take(',')) return std::nullopt;
    out.end = readDay();
    if (!out.end || !done()) return std::nullopt;
    return out;
  }

 private:
  bool done() const { return at_ >= text_.size(); }
  char peek() const { return done() ? '\0' : text_[at_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  std::optional<std::string> readName() {
    std::string out;
    if (take('<')) {
      while (!done() && peek() != '>') out += text_[at_++];
      if (!take('>')) return std::nullopt;
    } else {
      while (isAlpha(peek())) out += text_[at_++];
    }
    if (out.size() < 3) return std::nullopt;
    return out;
  }

  std::optional<int> readNumber(int maxDigits) {
    int value = 0, digits = 0;
    while (isDigit(peek()) && digits < maxDigits) {
      value = value * 10 + (text_[at_++] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }

  // [+-]hh[:mm[:ss]] in seconds, at most `limit` either way.
  std::optional<int32_t> readTime(int32_t limit) {
    int sign = 1;
    if (take('-')) {
      sign = -1;
    } else {
      take('+');
    }
    const auto hours = readNumber(3);
    if (!hours) return std::nullopt;
    int32_t seconds = *hours * 3600;
    if (take(':')) {
      const auto minutes = readNumber(2);
      if (!minutes || *minutes > 59) return std::nullopt;
      seconds += *minutes * 60;
      if (take(':')) {
        const auto secs = readNumber(2);
        if (!secs || *secs > 59) return std::nullopt;
        seconds += *secs;
      }
    }
    if (seconds > limit) return std::nullopt;
    return sign * seconds;
  }

  std::optional<PosixDay> readDay() {
    PosixDay out;
    if (take('M')) {
      const auto month = readNumber(2);
      if (!month || *month < 1 || *month > 12 || !take('.')) return std::nullopt;
      const auto week = readNumber(1);
      if (!week || *week < 1 || *week > 5 || !take('.')) return std::nullopt;
      const auto weekday = readNumber(1);
      if (!weekday || *weekday > 6) return std::nullopt;
      out.kind = PosixDay::Kind::weekOfMonth;
      out.month = *month;
      out.week = *week;
      out.weekday = *weekday;
    } else if (take('J')) {
      const auto day = readNumber(3);
      if (!day || *day < 1 || *day > 365) return std::nullopt;
      out.kind = PosixDay::Kind::julianNoLeap;
      out.day = *day;
    } else {
      const auto day = readNumber(3);
      if (!day || *day > 365) return std::nullopt;
      out.kind = PosixDay::Kind::zeroBased;
      out.day = *day;
    }
    if (take('/')) {
      const auto time = readTime(167 * 3600);
      if (!time) return std::nullopt;
      out.secondsInDay = *time;
    }
    return out;
  }

  std::string_view text_;
  size_t at_ = 0;
};

icu::UnicodeString toUnicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}

// A day of a rule as ICU states it. A zero-based day is taken as the
// day-of-year without a leap day; no zone in use states its rule that way.
icu::DateTimeRule* dateRule(const PosixDay& day) {
  const int32_t ms = day.secondsInDay * kMsPerSecond;
  if (day.kind == PosixDay::Kind::weekOfMonth) {
    return new icu::DateTimeRule(day.month - 1, day.week == 5 ? -1 : day.week,
                                 day.weekday + UCAL_SUNDAY, ms, icu::DateTimeRule::WALL_TIME);
  }
  // The months of a year without a leap day.
  constexpr int64_t kCommonYear = 2001;
  int rest = day.kind == PosixDay::Kind::julianNoLeap ? day.day : std::min(day.day + 1, 365);
  unsigned month = 1;
  while (rest > int(daysInMonth(kCommonYear, month)))
    rest -= int(daysInMonth(kCommonYear, month++));
  return new icu::DateTimeRule(int32_t(month - 1), rest, ms, icu::DateTimeRule::WALL_TIME);
}

// ---- TZif ------------------------------------------------------------------

struct LocalType {
  int32_t offset = 0;  // seconds east of UTC
  bool dst = false;
  std::string name;
};

struct TzifData {
  std::vector<int64_t> times;
  std::vector<uint8_t> typeOf;
  std::vector<LocalType> types;
  std::string footer;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  bool has(size_t n) const { return bytes_.size() - at_ >= n; }
  void skip(size_t n) { at_ += n; }
  uint8_t u8() { return uint8_t(bytes_[at_++]); }
  int64_t be(int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | u8();
    if (width == 4) return int32_t(uint32_t(v));
    return int64_t(v);
  }
  std::string_view rest() const { return bytes_.substr(at_); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

struct Header {
  char version = 0;
  int64_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

std::optional<Header> readHeader(ByteReader& in) {
  if (!in.has(44)) return std::nullopt;
  const std::string_view magic = in.rest().substr(0, 4);
  if (magic != "TZif") return std::nullopt;
  in.skip(4);
  Header h;
  h.version = char(in.u8());
  in.skip(15);
  h.isut = in.be(4);
  h.isstd = in.be(4);
  h.leap = in.be(4);
  h.time = in.be(4);
  h.type = in.be(4);
  h.chars = in.be(4);
  if (h.isut < 0 || h.isstd < 0 || h.leap < 0 || h.time < 0 || h.type < 1 || h.type > 256 ||
      h.chars < 0)
    return std::nullopt;
  return h;
}

std::optional<TzifData> readBlock(ByteReader& in, const Header& h, int timeWidth) {
  const size_t size = size_t(h.time) * (timeWidth + 1) + size_t(h.type) * 6 + size_t(h.chars) +
                      size_t(h.leap) * (timeWidth + 4) + size_t(h.isstd) + size_t(h.isut);
  if (!in.has(size)) return std::nullopt;
  TzifData out;
  out.times.reserve(size_t(h.time));
  for (int64_t i = 0; i < h.time; ++i) out.times.push_back(in.be(timeWidth));
  for (int64_t i = 0; i < h.time; ++i) {
    out.typeOf.push_back(in.u8());
    if (out.typeOf.back() >= h.type) return std::nullopt;
  }
  std::vector<uint8_t> nameAt;
  for (int64_t i = 0; i < h.type; ++i) {
    LocalType type;
    type.offset = int32_t(in.be(4));
    type.dst = in.u8() != 0;
    nameAt.push_back(in.u8());
    out.types.push_back(type);
  }
  const std::string_view chars = in.rest().substr(0, size_t(h.chars));
  for (size_t i = 0; i < out.types.size(); ++i) {
    if (nameAt[i] >= chars.size()) continue;
    const std::string_view name = chars.substr(nameAt[i]);
    out.types[i].name = std::string(name.substr(0, name.find('\0')));
  }
  in.skip(size_t(h.chars) + size_t(h.leap) * (timeWidth + 4) + size_t(h.isstd) + size_t(h.isut));
  return out;
}

std::optional<TzifData> readTzif(std::string_view bytes) {
  ByteReader in(bytes);
  const auto first = readHeader(in);
  if (!first) return std::nullopt;
  auto data = readBlock(in, *first, 4);
  if (!data || first->version < '2') return data;
  // Version 2 and later repeat the data with 64-bit times, then a POSIX rule
  // for the times after the last transition.
  const auto second = readHeader(in);
  if (!second) return data;
  auto wide = readBlock(in, *second, 8);
  if (!wide) return data;
  const std::string_view rest = in.rest();
  if (rest.size() >= 2 && rest[0] == '\n') {
    const size_t end = rest.find('\n', 1);
    if (end != std::string_view::npos) wide->footer = std::string(rest.substr(1, end - 1));
  }
  return wide;
}

// ---- ICU zones -------------------------------------------------------------

// ICU states a local time as a standard offset plus a daylight saving amount;
// a TZif type gives only the sum and whether it is daylight time. A daylight
// type's standard offset is the one of the nearest standard type in time.
struct IcuType {
  int32_t raw = 0, dst = 0;
  std::string name;
  auto operator<=>(const IcuType&) const = default;
};

std::vector<IcuType> icuTypes(const TzifData& data) {
  std::vector<IcuType> out;
  out.reserve(data.types.size());
  for (const LocalType& type : data.types)
    out.push_back({type.offset * kMsPerSecond, 0, type.name});
  std::vector<std::optional<int32_t>> standardBefore(data.times.size());
  std::optional<int32_t> standard;
  for (size_t i = 0; i < data.times.size(); ++i) {
    const LocalType& type = data.types[data.typeOf[i]];
    if (!type.dst) standard = type.offset;
    standardBefore[i] = standard;
  }
  std::vector<bool> settled(data.types.size(), false);
  for (size_t i = 0; i < data.types.size(); ++i)
    if (!data.types[i].dst) settled[i] = true;
  auto settle = [&](uint8_t typeIndex, int32_t standardOffset) {
    if (settled[typeIndex]) return;
    settled[typeIndex] = true;
    out[typeIndex].raw = standardOffset * kMsPerSecond;
    out[typeIndex].dst = (data.types[typeIndex].offset - standardOffset) * kMsPerSecond;
  };
  for (size_t i = 0; i < data.times.size(); ++i)
    if (standardBefore[i]) settle(data.typeOf[i], *standardBefore[i]);
  // Daylight types before any standard one take the first standard offset.
  for (size_t i = 0; i < data.times.size(); ++i) {
    const LocalType& type = data.types[data.typeOf[i]];
    if (type.dst) continue;
    for (size_t t = 0; t < data.types.size(); ++t) settle(uint8_t(t), type.offset);
    break;
  }
  return out;
}

// Adds the rule's two yearly changes after the last transition; false when
// the rule has no daylight saving time (the last local time then holds).
bool addFinalRules(icu::RuleBasedTimeZone& zone, const PosixRule& rule, int32_t fromYear,
                   UErrorCode& status) {
  if (!rule.dstName || !rule.start || !rule.end) return false;
  const int32_t raw = rule.stdOffset * kMsPerSecond;
  const int32_t dst = (rule.dstOffset - rule.stdOffset) * kMsPerSecond;
  zone.addTransitionRule(
      new icu::AnnualTimeZoneRule(toUnicode(*rule.dstName), raw, dst, dateRule(*rule.start),
                                  fromYear, icu::AnnualTimeZoneRule::MAX_YEAR),
      status);
  zone.addTransitionRule(
      new icu::AnnualTimeZoneRule(toUnicode(rule.stdName), raw, 0, dateRule(*rule.end), fromYear,
                                  icu::AnnualTimeZoneRule::MAX_YEAR),
      status);
  return true;
}

// The civil year of a transition, for the rules' first year. A file's times
// are kept within the range ICU handles, so the milliseconds cannot overflow.
int32_t yearOf(int64_t seconds) {
  const int64_t kept = std::clamp(seconds, kEarliestSecond, -kEarliestSecond);
  return int32_t(civilTime(Timestamp::fromMillis(kept * kMsPerSecond)).year);
}

// A rule-based zone whose copies share one completed set of transitions.
// ICU copies the default zone into every calendar and format it makes, and
// a RuleBasedTimeZone's own copy works all its transitions out again; this
// copy takes a reference. The shared zone is never changed after it is
// completed, so any thread may read it through any copy. It is itself a
// RuleBasedTimeZone (over the shared zone's first rule alone) so that ICU's
// calendars treat it as the rule-based zone it stands for.
class SharedRuleZone final : public icu::RuleBasedTimeZone {
 public:
  SharedRuleZone(const icu::UnicodeString& id, std::shared_ptr<const icu::RuleBasedTimeZone> rules)
      : RuleBasedTimeZone(id, initialRuleOf(*rules)), rules_(std::move(rules)) {
    UErrorCode status = U_ZERO_ERROR;
    complete(status);
  }
  SharedRuleZone(const SharedRuleZone&) = default;
  SharedRuleZone& operator=(const SharedRuleZone&) = delete;

  static UClassID getStaticClassID() {
    static const char id = 0;
    return const_cast<char*>(&id);
  }
  UClassID getDynamicClassID() const override { return getStaticClassID(); }

  SharedRuleZone* clone() const override { return new SharedRuleZone(*this); }

  bool operator==(const TimeZone& that) const override {
    if (this == &that) return true;
    const auto* other = dynamic_cast<const SharedRuleZone*>(&that);
    return other && TimeZone::operator==(that) && sameRules(*other);
  }
  bool operator!=(const TimeZone& that) const override { return !operator==(that); }
  UBool hasSameRules(const TimeZone& that) const override {
    const auto* other = dynamic_cast<const SharedRuleZone*>(&that);
    return other && sameRules(*other);
  }

  int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek,
                    int32_t millis, UErrorCode& status) const override {
    return rules_->getOffset(era, year, month, day, dayOfWeek, millis, status);
  }
  int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek,
                    int32_t millis, int32_t monthLength, UErrorCode& status) const override {
    return rules_->getOffset(era, year, month, day, dayOfWeek, millis, monthLength, status);
  }
  void getOffset(UDate date, UBool local, int32_t& rawOffset, int32_t& dstOffset,
                 UErrorCode& status) const override {
    rules_->getOffset(date, local, rawOffset, dstOffset, status);
  }
  void getOffsetFromLocal(UDate date, UTimeZoneLocalOption nonExistingTimeOpt,
                          UTimeZoneLocalOption duplicatedTimeOpt, int32_t& rawOffset,
                          int32_t& dstOffset, UErrorCode& status) const override {
    rules_->getOffsetFromLocal(date, nonExistingTimeOpt, duplicatedTimeOpt, rawOffset, dstOffset,
                               status);
  }
  // ICU's rule-based zones ignore a new raw offset as well.
  void setRawOffset(int32_t) override {}
  int32_t getRawOffset() const override { return rules_->getRawOffset(); }
  UBool useDaylightTime() const override { return rules_->useDaylightTime(); }
  UBool inDaylightTime(UDate date, UErrorCode& status) const override {
    return rules_->inDaylightTime(date, status);
  }
  int32_t getDSTSavings() const override { return rules_->getDSTSavings(); }

  UBool getNextTransition(UDate base, UBool inclusive,
                          icu::TimeZoneTransition& result) const override {
    return rules_->getNextTransition(base, inclusive, result);
  }
  UBool getPreviousTransition(UDate base, UBool inclusive,
                              icu::TimeZoneTransition& result) const override {
    return rules_->getPreviousTransition(base, inclusive, result);
  }
  int32_t countTransitionRules(UErrorCode& status) const override {
    return rules_->countTransitionRules(status);
  }
  // The rules handed out belong to the shared zone, which lives as long as
  // any copy.
  void getTimeZoneRules(const icu::InitialTimeZoneRule*& initial,
                        const icu::TimeZoneRule* trsrules[], int32_t& trscount,
                        UErrorCode& status) const override {
    rules_->getTimeZoneRules(initial, trsrules, trscount, status);
  }

 private:
  static icu::InitialTimeZoneRule* initialRuleOf(const icu::RuleBasedTimeZone& rules) {
    const icu::InitialTimeZoneRule* initial = nullptr;
    int32_t none = 0;
    UErrorCode status = U_ZERO_ERROR;
    rules.getTimeZoneRules(initial, nullptr, none, status);
    if (U_SUCCESS(status) && initial) return initial->clone();
    return new icu::InitialTimeZoneRule(icu::UnicodeString(), rules.getRawOffset(), 0);
  }
  bool sameRules(const SharedRuleZone& other) const {
    return rules_ == other.rules_ || rules_->hasSameRules(*other.rules_);
  }

  std::shared_ptr<const icu::RuleBasedTimeZone> rules_;
};

// A completed rule-based zone, handed out as the zone its copies share.
std::unique_ptr<icu::TimeZone> sharingRules(std::unique_ptr<icu::RuleBasedTimeZone> zone) {
  icu::UnicodeString id;
  zone->getID(id);
  return std::make_unique<SharedRuleZone>(
      id, std::shared_ptr<const icu::RuleBasedTimeZone>(std::move(zone)));
}

std::unique_ptr<icu::TimeZone> fromPosix(std::string_view id, const PosixRule& rule) {
  const int32_t raw = rule.stdOffset * kMsPerSecond;
  if (!rule.dstName) return std::make_unique<icu::SimpleTimeZone>(raw, toUnicode(id));
  auto zone = std::make_unique<icu::RuleBasedTimeZone>(
      toUnicode(id), new icu::InitialTimeZoneRule(toUnicode(rule.stdName), raw, 0));
  UErrorCode status = U_ZERO_ERROR;
  addFinalRules(*zone, rule, 1970, status);
  zone->complete(status);
  if (U_FAILURE(status)) return nullptr;
  return sharingRules(std::move(zone));
}

std::unique_ptr<icu::TimeZone> fromData(std::string_view id, const TzifData& data) {
  const std::vector<IcuType> types = icuTypes(data);
  // The transitions ICU can hold, each to a local time other than the one
  // before it.
  size_t initial = 0;
  std::vector<std::pair<int64_t, size_t>> changes;
  for (size_t i = 0; i < data.times.size(); ++i) {
    const size_t type = data.typeOf[i];
    if (data.times[i] < kEarliestSecond) {
      initial = type;
      continue;
    }
    const size_t before = changes.empty() ? initial : changes.back().second;
    if (types[type] == types[before]) continue;
    changes.emplace_back(data.times[i], type);
  }
  const auto footer = data.footer.empty() ? std::nullopt : PosixReader(data.footer).rule();
  const IcuType& first = types[initial];
  if (changes.empty()) {
    if (footer) return fromPosix(id, *footer);
    return std::make_unique<icu::SimpleTimeZone>(first.raw + first.dst, toUnicode(id));
  }

  auto zone = std::make_unique<icu::RuleBasedTimeZone>(
      toUnicode(id), new icu::InitialTimeZoneRule(toUnicode(first.name), first.raw, first.dst));
  UErrorCode status = U_ZERO_ERROR;
  // One rule for every local time, holding all the moments it starts.
  std::map<IcuType, std::vector<UDate>> starts;
  for (const auto& [second, type] : changes)
    starts[types[type]].push_back(static_cast<UDate>(second) * kMsPerSecond);
  for (const auto& [type, moments] : starts) {
    zone->addTransitionRule(
        new icu::TimeArrayTimeZoneRule(toUnicode(type.name), type.raw, type.dst, moments.data(),
                                       int32_t(moments.size()), icu::DateTimeRule::UTC_TIME),
        status);
  }
  if (footer) addFinalRules(*zone, *footer, yearOf(changes.back().first), status);
  zone->complete(status);
  if (U_FAILURE(status)) return nullptr;
  return sharingRules(std::move(zone));
}

// ---- The database ----------------------------------------------------------

std::filesystem::path databaseFolder() {
  const char* dir = std::getenv("TZDIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/usr/share/zoneinfo");
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

// An identifier names a file inside the database; one that climbs out of it
// names none.
std::optional<std::filesystem::path> fileOf(std::string_view id) {
  if (id.empty()) return std::nullopt;
  const std::filesystem::path path(id);
  if (path.is_absolute()) return path;
  for (const auto& part : path)
    if (part == "..") return std::nullopt;
  return databaseFolder() / path;
}

// "…/zoneinfo/Area/City" → "Area/City".
std::string idOfPath(const std::string& path) {
  const std::string marker = "zoneinfo/";
  const size_t at = path.rfind(marker);
  return at == std::string::npos ? path : path.substr(at + marker.size());
}

std::unique_ptr<icu::TimeZone> load(std::string_view id) {
  if (const auto file = fileOf(id)) {
    if (const auto bytes = readFile(*file)) return fromTzif(id, *bytes);
  }
  if (const auto rule = PosixReader(id).rule()) return fromPosix(id, *rule);
  return nullptr;
}

std::atomic<bool> icuZonesForBenchmarks{false};

struct Cache {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<icu::TimeZone>, std::less<>> zones;
};

Cache& cache() {
  static NoDestructor<Cache> shared;
  return *shared;
}

// The system's own setting. It changes only with the system, so it is read
// once: the formats ask for the local zone at every time they write.
std::string systemSetting() {
  std::error_code error;
  const auto target = std::filesystem::read_symlink("/etc/localtime", error);
  if (!error) return idOfPath(target.string());
  std::ifstream named("/etc/timezone");
  std::string line;
  if (named && std::getline(named, line) && !line.empty()) return line;
  // A copy of a zone's file rather than a link to it: the file itself.
  if (std::filesystem::is_regular_file("/etc/localtime", error)) return "/etc/localtime";
  return "UTC";
}

}  // namespace

std::string localId() {
  const char* tz = std::getenv("TZ");
  if (tz) {
    std::string value(tz);
    if (value.empty()) return "UTC";
    if (value.front() == ':') value.erase(0, 1);
    if (value.empty()) return "UTC";
    return value.front() == '/' ? idOfPath(value) : value;
  }
  static const NoDestructor<std::string> setting(systemSetting());
  return *setting;
}

std::unique_ptr<icu::TimeZone> local() {
  const std::string id = localId();
  if (auto zone = named(id)) return zone;
  // A TZ the database does not hold is UTC to the C library as well.
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
}

std::string localNotice() {
  const std::string id = localId();
  if (named(id)) return {};
  // The setting goes to a terminal or a log: its control characters do not.
  std::string shown = id;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  const char* setting = std::getenv("TZ") ? "TZ" : "The system's time zone setting";
  return std::string(setting) + " names no time zone this system knows (\"" + shown +
         "\"), so times are shown and read in UTC";
}

std::unique_ptr<icu::TimeZone> named(std::string_view id) {
  if (icuZonesForBenchmarks.load(std::memory_order_relaxed)) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicode(id)));
    if (*zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
  }
  Cache& shared = cache();
  {
    const std::lock_guard lock(shared.mutex);
    if (const auto it = shared.zones.find(id); it != shared.zones.end())
      return it->second ? std::unique_ptr<icu::TimeZone>(it->second->clone()) : nullptr;
  }
  auto zone = load(id);
  const std::lock_guard lock(shared.mutex);
  auto& kept = shared.zones[std::string(id)];
  if (!kept) kept = std::move(zone);
  return kept ? std::unique_ptr<icu::TimeZone>(kept->clone()) : nullptr;
}

std::unique_ptr<icu::TimeZone> fromTzif(std::string_view id, std::string_view bytes) {
  const auto data = readTzif(bytes);
  if (!data) return nullptr;
  return fromData(id, *data);
}

void TEST_useIcuZones(bool on) {
  icuZonesForBenchmarks.store(on, std::memory_order_relaxed);
}

}  // namespace larkwell::SystemTimeZone
