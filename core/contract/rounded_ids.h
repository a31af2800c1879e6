#pragma once
// TikTok post identifiers are decimal integers above 2^53 - 1. One that once
// travelled as a JSON number was rounded to the nearest double and written back
// with different trailing digits, so a link built from it points to no post.
// These pure tests recognise identifiers and TikTok post links that show the
// marks of that rounding; the store's one-time repair uses them. None of them
// fails: whatever cannot be read counts as not rounded.

#include <optional>
#include <string>
#include <string_view>

namespace larkwell {

// The TikTok web host as it appears in post links.
inline constexpr std::string_view kTikTokWebHost = "tiktok.com";

namespace RoundedIds {

// The decimal digits of x's integer value, written with x's shortest round-trip
// significant digits and padded with zeros; absent when x has digits after the
// decimal point or is not finite.
std::optional<std::string> integerDigits(double x);

// True when the identifier may be a rounded one: more than 15 ASCII digits,
// above 2^53 - 1, and exactly the zero-padded shortest form of its own nearest
// double.
bool mayBeRounded(std::string_view id);

// The post identifier of a TikTok post link
// ("https://[www.]tiktok.com/@handle/video|photo/digits..."), or absent.
// Letters are matched exactly; anything may follow the digits.
std::optional<std::string> tiktokLinkId(std::string_view link);

// True when the link is present, is a TikTok post link and its identifier may be
// rounded.
bool isRoundedTikTokLink(const std::optional<std::string>& link);

}  // namespace RoundedIds
}  // namespace larkwell
