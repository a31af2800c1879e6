/*
 * Computes the small texts and numbers that frames print: folded captions, the avatar hue, the
 * poll line, link hosts, and the header and audio lines. Text arrives as UTF-8 but is measured in
 * UTF-16 units, because fold positions count those; forEachScalar does the decoding for measuring,
 * cutting and hashing alike. The functions share no state and can be called in any order.
 */
#include "core/preview/preview_text.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>

#include <fmt/format.h>

namespace larkwell::PreviewText {

namespace {

// Decodes the UTF-8 text scalar by scalar; an invalid byte reads as U+FFFD.
template <typename F>
void forEachScalar(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // The macro moves i past what it read, so the loop advances even on malformed input, where c
    // comes back negative.
    U8_NEXT(s, i, length, c);
    f(c < 0 ? 0xFFFD : c);
  }
}

void appendUtf8(std::string& out, UChar32 c) {
  uint8_t buffer[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(buffer, n, U8_MAX_LENGTH, c, error);
  // Every scalar handed in fits the buffer; a surrogate code point cannot occur.
  static_cast<void>(error);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

int64_t utf16Length(std::string_view text) {
  int64_t n = 0;
  // A scalar above U+FFFF, such as most emoji, counts as 2 and any other as 1.
  forEachScalar(text, [&](UChar32 c) { n += U16_LENGTH(c); });
  return n;
}

bool has(const std::optional<std::string>& value) {
  return value && !value->empty();
}

}  // namespace

std::string foldWord(Network network) {
  switch (network) {
    case Network::x:
      return "Show more";
    case Network::facebook:
      return "See more";
    default:
      return "more";
  }
}

std::string utf16Prefix(std::string_view text, int64_t units) {
  std::string out;
  int64_t used = 0;
  forEachScalar(text, [&](UChar32 c) {
    // forEachScalar cannot be stopped early, so the scalars after the cut are skipped here. A
    // limit of zero or less gives an empty string.
    if (used >= units) return;
    const int64_t length = U16_LENGTH(c);
    if (used + length > units) {
      // The cut falls between the two halves of a surrogate pair.
      appendUtf8(out, 0xFFFD);
      used = units;
      return;
    }
    appendUtf8(out, c);
    used += length;
  });
  return out;
}

// The position runs over all segments together. With "Hello " and "#world" and a fold at 8, the
// first segment ends at 6 and is kept whole, and the second is cut to 8 - 6 = 2 units, "#w",
// followed by the fold run. A fold at or beyond the end of the text leaves the caption unfolded.
std::vector<CaptionRun> foldCaption(const std::vector<TextSegment>& segments,
                                    std::optional<int64_t> foldIndex, std::string_view word) {
  std::vector<CaptionRun> runs;
  int64_t position = 0;
  for (const auto& segment : segments) {
    const CaptionRole role =
        segment.kind == TextSegmentKind::text ? CaptionRole::body : CaptionRole::accent;
    const int64_t end = position + utf16Length(segment.text);
    if (foldIndex && *foldIndex < end) {
      std::string piece = utf16Prefix(segment.text, std::max<int64_t>(0, *foldIndex - position));
      // A fold exactly between two segments leaves nothing of the second, and no empty run is
      // added for it.
      if (!piece.empty()) runs.push_back({std::move(piece), role});
      runs.push_back({fmt::format("\u2026 {}", word), CaptionRole::fold});
      return runs;
    }
    runs.push_back({segment.text, role});
    position = end;
  }
  return runs;
}

int avatarHue(std::string_view name) {
  uint32_t hash = 0;
  // Reducing at each step keeps the value small enough that the multiplication cannot overflow 32
  // bits. "Ada" goes 65, 2115, then 65662, which wraps to 126.
  forEachScalar(name, [&](UChar32 c) { hash = (hash * 31 + static_cast<uint32_t>(c)) % 65536; });
  return static_cast<int>(hash % 360);
}

// Picks the largest unit that divides the length exactly and never rounds: 120 gives "2 hours",
// but 90 gives "90 minutes". An absent length counts as one day, and 0 reads "0 days".
std::string pollLengthLine(std::optional<int64_t> durationMinutes) {
  const int64_t m = durationMinutes.value_or(1440);
  const auto unit = [](int64_t n, std::string_view word) {
    return fmt::format("0 votes \u00b7 {} {}{} left", n, word, n == 1 ? "" : "s");
  };
  if (m % 1440 == 0) return unit(m / 1440, "day");
  if (m % 60 == 0) return unit(m / 60, "hour");
  return unit(m, "minute");
}

// Whenever no host can be found the link comes back whole, so a card shows nothing only for an
// empty link.
std::string linkHost(std::string_view link) {
  const auto whole = std::string(link);
  // scheme ":" "//" authority, as a web address parser reads it; anything with
  // white space or control characters is no address.
  if (std::any_of(link.begin(), link.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return whole;
  }
  const auto colon = link.find(':');
  if (colon == std::string_view::npos || colon == 0) return whole;
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isAlpha(link[0])) return whole;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = link[i];
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return whole;
  }
  std::string_view rest = link.substr(colon + 1);
  if (!rest.starts_with("//")) return whole;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information goes before the port is looked for, because it may contain a colon itself.
  // The last '@' is the one that ends it.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  // Brackets are handled before the port, since the address inside them contains colons.
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return whole;
    host = host.substr(1, close - 1);
  } else if (const auto port = host.find(':'); port != std::string_view::npos) {
    host = host.substr(0, port);
  }
  if (host.empty()) return whole;
  return std::string(host);
}

std::string instagramHeaderName(std::string_view handle,
                                const std::optional<TargetOptions>& options) {
  // Declared outside the expression because the reference below may bind to it, and it has to live
  // as long as that reference.
  const std::vector<std::string> none;
  const auto& collaborators = options && options->collaborators ? *options->collaborators : none;
  if (collaborators.empty()) return std::string(handle);
  if (collaborators.size() == 1) return fmt::format("{} and {}", handle, collaborators.front());
  // The count leaves out the handle: "ada" with two collaborators reads "ada and 2 others".
  return fmt::format("{} and {} others", handle, collaborators.size());
}

std::string audioLine(PreviewFrame frame, std::string_view handle,
                      const std::optional<TargetOptions>& options) {
  // A named sound wins over the music setting, and an empty name counts as none.
  if (options && has(options->audioName)) return *options->audioName;
  if (frame == PreviewFrame::tiktokPhoto && options && options->autoAddMusic.value_or(false)) {
    return "Recommended music";
  }
  return fmt::format("Original audio \u00b7 {}", handle);
}

}  // namespace larkwell::PreviewText
