/*
 * Finds decimal identifiers whose trailing digits were lost in a double, alone or inside a TikTok
 * post link. The central step is a round trip: mayBeRounded reads the text as a double,
 * integerDigits writes that double back as its shortest digits padded with zeros, and equal texts
 * mean a possible rounding. isRoundedTikTokLink feeds it the identifier that tiktokLinkId cuts out
 * of the link. Nothing is kept between calls.
 */
#include "core/contract/rounded_ids.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace larkwell::RoundedIds {

namespace {

constexpr double kMaxExactInteger = 9007199254740991.0;  // 2^53 - 1

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a base-10 exponent with an optional sign ("+18", "-01", "7").
std::optional<int> readExponent(std::string_view text) {
  // The sign is taken off by hand because std::from_chars accepts no leading plus, while
  // std::to_chars writes exponents such as "e+18".
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Shortens the text only on a match, so a caller can try a second prefix after a failed one or
// ignore the result for an optional prefix.
bool consume(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::optional<std::string> integerDigits(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // Scientific form gives the shortest round-trip significant digits without
  // the exact binary expansion that fixed form would print for large values.
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  if (ec != std::errc{}) return std::nullopt;
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));

  std::string_view mantissa = text;
  int exponent = 0;
  if (const auto e = text.find('e'); e != std::string_view::npos) {
    mantissa = text.substr(0, e);
    const auto parsed = readExponent(text.substr(e + 1));
    if (!parsed) return std::nullopt;
    exponent = *parsed;
  }

  std::string_view integerPart = mantissa;
  std::string_view fraction;
  if (const auto dot = mantissa.find('.'); dot != std::string_view::npos) {
    integerPart = mantissa.substr(0, dot);
    fraction = mantissa.substr(dot + 1);
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);

  std::string digits(integerPart);
  digits.append(fraction);
  // Counts the digits due before the decimal point. 7.301234567890124e+18 gives 1 + 18 = 19 places
  // for 16 digits, so three zeros follow; 1.25e+01 gives 2 places for 3 digits, so a fraction
  // remains and the result is absent. A minus sign counts in both numbers and cancels out.
  const int64_t places = static_cast<int64_t>(integerPart.size()) + exponent;
  const auto length = static_cast<int64_t>(digits.size());
  if (places < length) return std::nullopt;
  digits.append(static_cast<size_t>(places - length), '0');
  return digits;
}

bool mayBeRounded(std::string_view id) {
  if (id.size() <= 15) return false;
  // Must precede the parse, since std::from_chars would also read a minus sign or an exponent.
  for (const char c : id)
    if (!isDigit(c)) return false;
  double x = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), x);
  if (ec != std::errc{} || end != id.data() + id.size()) return false;
  if (!(x > kMaxExactInteger)) return false;
  const auto shortest = integerDigits(x);
  // "9007199254740993" reads as 9007199254740992 and so differs. Leading zeros never match either.
  return shortest && *shortest == id;
}

std::optional<std::string> tiktokLinkId(std::string_view link) {
  std::string_view rest = link;
  if (!consume(rest, "https://")) return std::nullopt;
  consume(rest, "www.");
  if (!consume(rest, kTikTokWebHost) || !consume(rest, "/@")) return std::nullopt;
  const auto slash = rest.find('/');
  // A slash at position 0 means an empty handle.
  if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(slash + 1);
  if (!consume(rest, "video") && !consume(rest, "photo")) return std::nullopt;
  if (!consume(rest, "/")) return std::nullopt;
  size_t n = 0;
  while (n < rest.size() && isDigit(rest[n])) ++n;
  if (n == 0) return std::nullopt;
  return std::string(rest.substr(0, n));
}

bool isRoundedTikTokLink(const std::optional<std::string>& link) {
  if (!link) return false;
  const auto id = tiktokLinkId(*link);
  return id && mayBeRounded(*id);
}

}  // namespace larkwell::RoundedIds
