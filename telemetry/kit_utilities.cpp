/*
 * Implements the kit's shared helpers as free functions. Most depend only on their arguments, but
 * UUIDv7::make advances one counter for the whole process under a mutex, and Gzip::compress reuses
 * one deflate stream per thread. JSON, time parsing and compression report failure as an empty
 * optional, while atomicWrite removes its temporary file and throws. compactJson asks alreadySafe
 * first and copies through jsonSafe only when something has to be dropped.
 */
#include "telemetry/kit_utilities.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>

#include "core/foundation/ids.h"
#include "core/foundation/unicode.h"

namespace larkwell::telvar {

namespace {

std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

[[noreturn]] void throwErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

void atomicWrite(std::string_view data, const std::filesystem::path& target) {
  // The temporary file sits in the target's own directory because rename works only within one
  // filesystem. The fresh UUID keeps concurrent writers of one target apart; the last rename wins.
  const auto temporary = target.parent_path() /
                         ("." + target.filename().string() + "." + upperCase(Ids::uuid()) + ".tmp");
  // O_EXCL makes the open fail rather than reuse a file or link already at that name. The mode
  // travels with the rename, whatever mode the old target had.
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throwErrno(errno, "Could not create " + temporary.string());
  const char* next = data.data();
  std::size_t left = data.size();
  // write may take fewer bytes than asked, so the loop advances by n. Empty data skips it and
  // yields an empty file.
  while (left > 0) {
    const ssize_t n = ::write(fd, next, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close and unlink, which may overwrite errno. A write returning 0 sets no
      // errno, so EIO stands in.
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temporary.c_str());
      throwErrno(error, "Could not write " + temporary.string());
    }
    next += n;
    left -= static_cast<std::size_t>(n);
  }
  // Some filesystems report a failed write only at close, so this must be checked before the
  // rename replaces good content.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throwErrno(error, "Could not write " + temporary.string());
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throwErrno(error, "Could not replace " + target.string());
  }
}

std::optional<Json> jsonSafe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float:
      if (!std::isfinite(value.get<double>())) return std::nullopt;
      return value;
    case Json::value_t::array: {
      Json out = Json::array();
      // Dropping an element moves the later ones down: [1, inf, 2] becomes [1, 2]. A container
      // emptied this way is still kept, as [] or {}.
      for (const auto& element : value)
        if (auto safe = jsonSafe(element)) out.push_back(std::move(*safe));
      return out;
    }
    case Json::value_t::object: {
      Json out = Json::object();
      for (const auto& [key, element] : value.items())
        if (auto safe = jsonSafe(element)) out[key] = std::move(*safe);
      return out;
    }
    case Json::value_t::discarded:
    case Json::value_t::binary:
      return std::nullopt;
    default:
      return value;
  }
}

namespace {

// True when jsonSafe would return the value unchanged; checked first so that
// the common case writes without a copy.
bool alreadySafe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float:
      return std::isfinite(value.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      for (const auto& element : value)
        if (!alreadySafe(element)) return false;
      return true;
    case Json::value_t::discarded:
    case Json::value_t::binary:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::optional<std::string> compactJson(const Json& value) {
  try {
    if (alreadySafe(value)) return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    const auto safe = jsonSafe(value);
    // Reached only when the top-level value itself can't be kept; a bad number deeper down just
    // vanishes, so an object holding one NaN gives {}.
    if (!safe) return std::nullopt;
    return safe->dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

namespace Time {

std::string format(Timestamp t) {
  return formatTimestamp(t);
}

namespace {

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t n, int64_t& out) {
  if (pos + n > text.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Days from 1970-01-01 to a Gregorian date. Years are counted from March, so the leap day comes
// last and one formula gives the month starts. For 2026-03-04: era 5, yoe 26, doy 3, doe 9490 + 6
// - 0 + 3 = 9499, and 5 * 146097 + 9499 - 719468 = 20516.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool leap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

std::optional<Timestamp> parse(std::string_view text) {
  std::size_t pos = 0;
  int64_t year, month, day, hour, minute, second;
  if (!digits(text, pos, 4, year) || !expect(text, pos, '-') || !digits(text, pos, 2, month) ||
      !expect(text, pos, '-') || !digits(text, pos, 2, day) || !expect(text, pos, 'T') ||
      !digits(text, pos, 2, hour) || !expect(text, pos, ':') || !digits(text, pos, 2, minute) ||
      !expect(text, pos, ':') || !digits(text, pos, 2, second))
    return std::nullopt;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first because it indexes kMonthDays. digits yields no negatives, so the
  // time needs upper bounds only; a leap second written as 60 is refused.
  if (month < 1 || month > 12 || day < 1 ||
      day > kMonthDays[month - 1] + (month == 2 && leap(year) ? 1 : 0) || hour > 23 ||
      minute > 59 || second > 59)
    return std::nullopt;
  int64_t millis = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the third are consumed but not added, which cuts instead of rounding and can't
      // overflow: .089999 gives 89. Shorter fractions are scaled up below, so .5 gives 500.
      if (count < 3) millis = millis * 10 + (text[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0) return std::nullopt;
    for (std::size_t i = count; i < 3; ++i) millis *= 10;
  }
  int64_t offsetMinutes = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int64_t sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int64_t hours, minutes;
    if (!digits(text, pos, 2, hours)) return std::nullopt;
    if (pos < text.size() && text[pos] == ':') ++pos;
    if (!digits(text, pos, 2, minutes) || hours > 23 || minutes > 59) return std::nullopt;
    offsetMinutes = sign * (hours * 60 + minutes);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const int64_t seconds =
      daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // Local time minus its offset is UTC: 07:06:07+02:00 loses 120 minutes and 04:36:07-0030 gains
  // 30, both giving 05:06:07.
  return Timestamp::fromMillis((seconds - offsetMinutes * 60) * 1000 + millis);
}

}  // namespace Time

namespace UUIDv7 {

namespace {

struct Counter {
  std::mutex lock;
  uint64_t lastMs = 0;
  uint16_t seq = 0;
};

Counter& counter() {
  static Counter c;
  return c;
}

}  // namespace

std::string make(uint64_t ms) {
  // The first eight bytes fill the identifier's tail, the last two seed the counter. Drawn outside
  // the lock, so threads wait only for the counter update.
  const std::string random = Ids::randomBytes(10);
  uint64_t useMs;
  uint16_t seq;
  {
    auto& c = counter();
    std::lock_guard guard(c.lock);
    if (ms > c.lastMs) {
      // Starting below 1024 leaves room for at least 3072 more identifiers in this millisecond
      // before the carry.
      c.seq = static_cast<uint16_t>(
          (static_cast<uint8_t>(random[8]) << 8 | static_cast<uint8_t>(random[9])) % 1024);
      c.lastMs = ms;
    } else {
      // Same millisecond, or a clock that went back: lastMs stays and the counter rises. After
      // 4095 it returns to 0 and lastMs moves ahead of the time given, so calls keep landing here
      // until ms passes it.
      ++c.seq;
      if (c.seq >= 4096) {
        c.seq = 0;
        ++c.lastMs;
      }
    }
    useMs = c.lastMs;
    seq = c.seq;
  }
  unsigned char bytes[16];
  // Most significant byte first, so that comparing two texts compares their times.
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<unsigned char>(useMs >> (8 * (5 - i)));
  // Version 7 in the high half, the counter's top four bits in the low half: seq 0x2A5 gives bytes
  // 0x72 0xA5.
  bytes[6] = static_cast<unsigned char>(0x70 | ((seq >> 8) & 0x0F));
  bytes[7] = static_cast<unsigned char>(seq & 0xFF);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(random[i]);
  // Sets the two variant bits to 10 and keeps six random ones, so this group starts with 8, 9, a
  // or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace UUIDv7

namespace Gzip {

namespace {

// One deflate stream per thread, reset between bodies: setting up a stream
// allocates and clears a few hundred kilobytes, which would otherwise cost
// more than compressing a batch.
class Deflater {
 public:
  Deflater() {
    // Window bits 31: a 32 KiB window with the gzip wrapper.
    ready_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) ==
             Z_OK;
  }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::optional<std::string> compress(std::string_view data) {
    if (!ready_ || deflateReset(&stream_) != Z_OK) return std::nullopt;
    // Sized for the worst case, so that one deflate call with Z_FINISH can end the stream; any
    // result but Z_STREAM_END counts as failure.
    buffer_.resize(deflateBound(&stream_, static_cast<uLong>(data.size())) + 32);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
    stream_.avail_out = static_cast<uInt>(buffer_.size());
    const bool finished = deflate(&stream_, Z_FINISH) == Z_STREAM_END;
    std::optional<std::string> out;
    if (finished) out.emplace(buffer_.data(), stream_.total_out);
    // A replay batch's buffer is not kept for the small batches after it.
    if (buffer_.capacity() > (std::size_t{1} << 20)) std::string().swap(buffer_);
    return out;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
  std::string buffer_;
};

}  // namespace

std::optional<std::string> compress(std::string_view data) {
  // zlib counts its input in 32 bits.
  if (data.size() >= (uint64_t{1} << 32)) return std::nullopt;
  thread_local Deflater deflater;
  return deflater.compress(data);
}

}  // namespace Gzip

namespace Service {

std::string resolve(const std::optional<std::string>& service) {
  if (!service) return "macos";
  const std::string text = Unicode::repair(Unicode::trim(*service));
  std::string out;
  std::size_t scalars = 0;
  for (std::size_t i = 0; i < text.size() && scalars < 63;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, which relies on the repaired text being valid UTF-8. A
    // character outside ASCII becomes one dash however many bytes it has, so the output holds one
    // byte per character and at most 63.
    const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    char c = byte < 0x80 ? static_cast<char>(byte) : '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    out.push_back(kept ? c : '-');
    ++scalars;
    i += length;
  }
  return out.empty() ? "macos" : out;
}

}  // namespace Service

}  // namespace larkwell::telvar
