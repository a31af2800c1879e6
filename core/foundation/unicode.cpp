#include "core/foundation/unicode.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace larkwell::Unicode {
namespace {

// One grapheme break iterator per thread: creating one loads ICU's rules, which
// costs far more than a use, and an iterator must not be shared between threads.
icu::BreakIterator& characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !created) {
      throw std::runtime_error(std::string("ICU has no character break rules: ") +
                               u_errorName(status));
    }
    return created;
  }();
  return *iterator;
}

// Calls visit(byteOffset) at each grapheme boundary after the start, in order,
// until visit returns false. Offsets index the original UTF-8 bytes.
template <class Visit>
void forEachBoundary(std::string_view text, Visit&& visit) {
  if (text.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUTextPointer utext(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot read the text.");
  icu::BreakIterator& breaks = characterBreaks();
  breaks.setText(utext.getAlias(), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot read the text.");
  breaks.first();
  for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; end = breaks.next()) {
    if (!visit(static_cast<std::size_t>(end))) break;
  }
  // Leave the iterator pointing at nothing the caller is about to free.
  icu::UnicodeString empty;
  breaks.setText(empty);
}

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Calls visit(codePoint) for each scalar value; an invalid sequence is one
// negative value, as ICU's U8_NEXT reads it.
template <class Visit>
void forEachScalar(std::string_view text, Visit&& visit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int64_t>(text.size());
  int64_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (!visit(c)) return;
  }
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
  std::size_t count = 0;
  forEachBoundary(text, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
  if (count == 0) return {};
  std::size_t seen = 0;
  std::size_t cut = text.size();
  forEachBoundary(text, [&](std::size_t end) {
    if (++seen < count) return true;
    cut = end;
    return false;
  });
  return std::string(text.substr(0, cut));
}

std::string truncate(std::string_view text, std::size_t maxCharacters, std::string_view ellipsis) {
  std::size_t seen = 0;
  std::size_t cut = 0;
  bool longer = false;
  forEachBoundary(text, [&](std::size_t end) {
    if (seen == maxCharacters) {
      longer = true;
      return false;
    }
    ++seen;
    cut = end;
    return true;
  });
  if (!longer) return std::string(text);
  std::string out(text.substr(0, cut));
  out.append(ellipsis);
  return out;
}

namespace {

// The text, longer than maxBytes, cut to its first characters within maxBytes
// and maxCharacters, followed by "…". Only the first maxBytes, backed off to
// the start of a scalar, are read. Their last character may go on past them,
// so it is left out unless it is the only one.
std::string cutWithin(std::string_view text, std::size_t maxBytes, std::size_t maxCharacters) {
  std::size_t window = maxBytes;
  for (int i = 0; i < 3 && window > 0 && (static_cast<unsigned char>(text[window]) & 0xC0) == 0x80;
       ++i)
    --window;
  std::size_t kept = 0;
  std::size_t cut = window;
  std::size_t previous = 0;
  bool full = false;  // a character began after the last one kept
  forEachBoundary(text.substr(0, window), [&](std::size_t end) {
    if (kept == maxCharacters) {
      full = true;
      return false;
    }
    ++kept;
    previous = std::exchange(cut, end);
    return true;
  });
  if (!full && kept > 1) cut = previous;
  std::string out(text.substr(0, cut));
  out.append("\u2026");
  return out;
}

}  // namespace

std::string clip(std::string_view text, std::size_t maxCharacters) {
  // Each character takes at least a byte.
  if (text.size() <= maxCharacters) return std::string(text);
  const std::size_t maxBytes = maxCharacters * 4;
  if (text.size() <= maxBytes) return truncate(text, maxCharacters);
  // Longer in bytes than any text within the bound.
  return cutWithin(text, maxBytes, maxCharacters);
}

std::string clipPath(std::string_view path) {
  if (path.size() <= kPathBytes) return std::string(path);
  return cutWithin(path, kPathBytes, std::numeric_limits<std::size_t>::max());
}

std::size_t scalarCount(std::string_view text) {
  std::size_t count = 0;
  forEachScalar(text, [&](UChar32) {
    ++count;
    return true;
  });
  return count;
}

std::string lastScalars(std::string_view text, std::size_t count) {
  const auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  std::size_t start = text.size();
  for (std::size_t taken = 0; taken < count && start > 0; ++taken) {
    do {
      --start;
    } while (start > 0 && isContinuation(text[start]));
  }
  return std::string(text.substr(start));
}

std::string repair(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // The length a sequence with this lead byte has, and the range its second
    // byte must fall in (narrower after E0, ED, F0 and F4: no overlong forms,
    // no surrogates, nothing above U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // The longest valid prefix of the sequence becomes one replacement character.
    std::size_t k = 1;
    while (k < length && i + k < n) {
      const unsigned char b = s[i + k];
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) break;
      ++k;
    }
    if (k == length) {
      out.append(bytes.substr(i, length));
    } else {
      out.append(kReplacement);
    }
    i += k;
  }
  return out;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  forEachScalar(text, [&](UChar32 c) {
    units += c < 0 ? 1 : U16_LENGTH(c);
    return true;
  });
  return units;
}

std::string caseFold(std::string_view text) {
  icu::UnicodeString unicode = fromUtf8(text);
  unicode.foldCase(U_FOLD_CASE_DEFAULT);
  return toUtf8(unicode);
}

std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU has no NFC data: ") + u_errorName(status));
  }
  icu::UnicodeString normalized = normalizer->normalize(fromUtf8(text), status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU cannot normalise the text: ") + u_errorName(status));
  }
  return toUtf8(normalized);
}

bool isBlank(std::string_view text) {
  bool blank = true;
  forEachScalar(text, [&](UChar32 c) {
    blank = c >= 0 && u_isUWhiteSpace(c);
    return blank;
  });
  return blank;
}

std::string trim(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int64_t>(text.size());
  int64_t begin = 0;
  int64_t end = 0;  // just past the last scalar that is not white space
  bool seen = false;
  int64_t i = 0;
  while (i < length) {
    const int64_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) continue;
    if (!seen) begin = start, seen = true;
    end = i;
  }
  if (!seen) return {};
  return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

}  // namespace larkwell::Unicode
