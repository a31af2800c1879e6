#include "core/rules/publish_rules.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace larkwell::PublishRules {

namespace {

icu::UnicodeString utf16(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

[[maybe_unused]] std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The fixed patterns are part of the program; one that does not compile is a
// programming error, so the process stops rather than count wrongly.
std::unique_ptr<icu::RegexPattern> compilePattern(const char* pattern, uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    std::fprintf(stderr, "fatal: regular expression does not compile (%s): %s\n",
                 u_errorName(status), pattern);
    std::abort();
  }
  return compiled;
}

// X's link pattern: a web address, a "www." address or a bare domain name with
// one of the endings X recognises.
const icu::RegexPattern& xUrlPattern() {
  static const auto pattern = compilePattern(
      R"(\b(?:https?://[^\s<>"]+|www\.[^\s<>"]+|[a-z0-9][a-z0-9-]*(?:\.[a-z0-9-]+)*\.(?:com|net|org|io|app|dev|co|ai|online|me|gg|xyz|info|so|tv|ly|us|uk|de|vn|jp)(?:/[^\s<>"]*)?))",
      UREGEX_CASE_INSENSITIVE);
  return *pattern;
}

std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern& pattern,
                                              const icu::UnicodeString& input) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
  if (U_FAILURE(status) || !matcher) {
    std::fprintf(stderr, "fatal: regular expression matcher: %s\n", u_errorName(status));
    std::abort();
  }
  return matcher;
}

// A grapheme-cluster iterator, cloned from one shared prototype per use.
std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text) {
  static const std::unique_ptr<icu::BreakIterator> prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
      std::fprintf(stderr, "fatal: character break iterator: %s\n", u_errorName(status));
      std::abort();
    }
    return it;
  }();
  std::unique_ptr<icu::BreakIterator> it(prototype->clone());
  it->setText(text);
  return it;
}

// Scalars X counts as one: everything below U+1100 and the general
// punctuation ranges it treats as Latin.
bool xLightScalar(UChar32 c) {
  return (c >= 0 && c <= 0x10FF) || (c >= 0x2000 && c <= 0x200D) || (c >= 0x2010 && c <= 0x201F) ||
         (c >= 0x2032 && c <= 0x2037);
}

// The weight of one user-perceived character [start, end) of the text.
int64_t xCharacterWeight(const icu::UnicodeString& text, int32_t start, int32_t end) {
  int64_t sum = 0;
  for (int32_t i = start; i < end;) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    // Digits, "#" and "*" carry the Emoji property but lie below U+00A9.
    if (c >= 0xA9 && u_hasBinaryProperty(c, UCHAR_EMOJI)) return 2;
    sum += xLightScalar(c) ? 1 : 2;
  }
  return sum;
}

}  // namespace

int64_t xWeightedLength(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString normalised = utf16(text);
  if (U_SUCCESS(status) && nfc != nullptr) {
    icu::UnicodeString composed = nfc->normalize(normalised, status);
    if (U_SUCCESS(status)) normalised = composed;
  }

  int64_t length = 0;
  icu::UnicodeString rest;
  {
    auto matcher = matcherFor(xUrlPattern(), normalised);
    int32_t copied = 0;
    UErrorCode findStatus = U_ZERO_ERROR;
    while (matcher->find()) {
      const int32_t start = matcher->start(findStatus);
      const int32_t end = matcher->end(findStatus);
      if (U_FAILURE(findStatus)) break;
      rest.append(normalised, copied, start - copied);
      copied = end;
      length += 23;
    }
    rest.append(normalised, copied, normalised.length() - copied);
  }

  auto it = characterIterator(rest);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    length += xCharacterWeight(rest, start, end);
  }
  return length;
}

int64_t count(Network network, std::string_view text) {
  if (network == Network::x) return xWeightedLength(text);
  return utf16(text).countChar32();
}

}  // namespace larkwell::PublishRules
