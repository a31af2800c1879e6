#include "core/foundation/redactor.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <unicode/regex.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include "core/foundation/no_destructor.h"
#include "core/foundation/redactor_internal.h"
#include "core/foundation/unicode.h"

namespace larkwell::Redactor {
namespace {

// Finds the next match of a rule's pattern at or after `from` (where the last
// match ended) and leaves it in the matcher; false when there is none.
using Finder = bool (*)(icu::RegexMatcher& matcher, const icu::UnicodeString& text, int32_t from,
                        UErrorCode& status);

bool findByPattern(icu::RegexMatcher& matcher, const icu::UnicodeString&, int32_t,
                   UErrorCode& status) {
  return matcher.find(status) && U_SUCCESS(status);
}

// The characters of a web address's scheme as the case-insensitive pattern reads
// them: ICU closes a set over case, which brings in the long s and the Kelvin sign.
struct SchemeSets {
  icu::UnicodeSet first;  // [a-z]
  icu::UnicodeSet rest;   // [a-z0-9+.-]
};

const SchemeSets& schemeSets() {
  static const NoDestructor<SchemeSets> sets([] {
    SchemeSets s;
    UErrorCode status = U_ZERO_ERROR;
    s.first.applyPattern(u"[a-z]", status);
    s.rest.applyPattern(u"[a-z0-9+.\\-]", status);
    s.first.closeOver(USET_CASE_INSENSITIVE).freeze();
    s.rest.closeOver(USET_CASE_INSENSITIVE).freeze();
    return s;
  }());
  return *sets;
}

// The web-address pattern's search, in time linear in the text. The pattern's
// own search tries its scheme from every word boundary, and each try runs to the
// end of the scheme characters before it fails, so a long dotted run cost the
// square of its length. A match's scheme lies in the run of scheme characters
// that ends right before a "://", and every start in one run shares what follows
// the run; so only runs before a "://" are looked at, and in each the pattern is
// tried at the run's first character and at the first letter after a "+", "."
// or "-" (the only places inside a run where a word boundary can be). Past that
// letter no later start of the run can match either.
bool findWebAddress(icu::RegexMatcher& matcher, const icu::UnicodeString& text, int32_t from,
                    UErrorCode& status) {
  static const NoDestructor<icu::UnicodeString> separator(u"://");
  const SchemeSets& sets = schemeSets();
  const int32_t length = text.length();
  for (int32_t colon = text.indexOf(*separator, from); colon >= 0;
       colon = text.indexOf(*separator, colon + 1)) {
    int32_t runStart = colon;
    while (runStart > from && sets.rest.contains(text.charAt(runStart - 1))) --runStart;
    for (int32_t start = runStart; start < colon; ++start) {
      if (!sets.first.contains(text.charAt(start))) continue;
      const bool inside = start > runStart;
      if (inside) {
        const char16_t before = text.charAt(start - 1);
        if (before != u'+' && before != u'.' && before != u'-') continue;
      }
      matcher.region(start, length, status);
      const bool found = U_SUCCESS(status) && matcher.lookingAt(status);
      if (U_FAILURE(status)) return false;
      if (found) return true;
      if (inside) break;
    }
  }
  return false;
}

struct Rule {
  std::unique_ptr<icu::RegexPattern> pattern;
  Finder find = &findByPattern;
  // The replacement around its one optional "$1" (the first group): the text
  // before it, whether it is there, and the text after it.
  icu::UnicodeString before;
  bool withGroup = false;
  icu::UnicodeString after;
  icu::UnicodeString needs;  // empty: always run
};

struct RuleText {
  const char* pattern;
  const char* replacement;
  uint32_t flags;
  // A text without this piece cannot match, so the rule is skipped (nullptr: always run).
  const char* needs = nullptr;
  Finder find = &findByPattern;
};

// The order matters: a bearer token goes before header names are looked at,
// e-mail addresses before web addresses and handles (so the "@" of an address is
// never taken for a handle), and the home replacement leaves "~/" paths for the
// "~/" rule.
constexpr RuleText kRules[] = {
    // Authorisation header values.
    {R"(\b(Bearer|Basic)\s+[^\s"']+)", "$1 <redacted>", 0},
    // Named secrets, as "name: value", "name=value" or a quoted JSON key. A quoted
    // value without its closing quote (a text that was cut) runs to the end.
    {R"(\b(cookie|set-cookie|authorization|token|access_token|refresh_token|session|sessionid|)"
     R"(auth|password|passwd|secret|csrf|ct0|sid|apikey|api_key|api-key)\b["']?\s*[:=]\s*)"
     R"((?:"[^"]*"?|'[^']*'?|[^\s;,&"']+))",
     "$1=<redacted>", UREGEX_CASE_INSENSITIVE},
    // JSON web tokens.
    {R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+)", "<redacted>", 0},
    // E-mail addresses. The leftmost match always starts where a run of local-part
    // characters starts (or where the previous match ended), so only those places
    // are tried: trying every position of a long run made the rule quadratic.
    {R"((?:(?<![A-Za-z0-9._%+-])|\G)[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "<email>", 0,
     "@"},
    // Web addresses: only the host part stays.
    {R"(\b[a-z][a-z0-9+.-]*://([^/\s?#"'<>]+)[^\s"'<>]*)", "<url:$1>", UREGEX_CASE_INSENSITIVE,
     nullptr, &findWebAddress},
    // Paths inside any user's home folder.
    {R"((?:/Users|/home)/[^/\s"']+(?:/[^\s"':]*)?)", "~/<path>", 0},
    // Paths relative to the home folder.
    {R"(~/[^\s"':]+)", "~/<path>", 0},
    // Handles; the character before the "@" stays.
    {R"((^|[^A-Za-z0-9_<])@[A-Za-z0-9_.]{1,40})", "$1<handle>", 0},
    // Long hexadecimal strings.
    {R"(\b[A-Fa-f0-9]{24,}\b)", "<redacted>", 0},
    // Long Base64 or URL-safe Base64 strings.
    {R"([A-Za-z0-9+/_-]{32,}={0,2})", "<redacted>", 0},
};

std::vector<Rule> compileRules() {
  std::vector<Rule> rules;
  for (const RuleText& text : kRules) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(text.pattern), text.flags, where, status));
    // A pattern that does not compile is left out; every pattern above compiles,
    // which the tests check rule by rule.
    if (U_FAILURE(status) || !pattern) continue;
    Rule rule{std::move(pattern),
              text.find,
              icu::UnicodeString::fromUTF8(text.replacement),
              false,
              {},
              icu::UnicodeString::fromUTF8(text.needs ? text.needs : "")};
    if (const int32_t group = rule.before.indexOf(u"$1"); group >= 0) {
      rule.withGroup = true;
      rule.after = icu::UnicodeString(rule.before, group + 2);
      rule.before.truncate(group);
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

// Compiled once, on first use; a compiled pattern is immutable and may be shared
// between threads, each call making its own matcher.
const std::vector<Rule>& rules() {
  static const NoDestructor<std::vector<Rule>> compiled(compileRules());
  return *compiled;
}

// Every match of `rule` in `text` replaced, written into one output reserved
// up front. ICU's own replaceAll goes through its UText layer for each piece,
// which made a long text with many matches cost far more than its length.
icu::UnicodeString replaceMatches(const Rule& rule, Finder find, const icu::UnicodeString& text,
                                  UErrorCode& status) {
  icu::UnicodeString out;
  std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(text, status));
  if (U_FAILURE(status)) return out;
  // A match tried at a chosen start still sees the text before it (word boundaries).
  matcher->useTransparentBounds(true);
  int32_t copied = 0;
  bool reserved = false;
  while (find(*matcher, text, copied, status)) {
    if (!reserved) {
      out.getBuffer(text.length() + 64);
      out.releaseBuffer(0);
      reserved = true;
    }
    const int32_t start = matcher->start(status);
    out.append(text, copied, start - copied);
    out.append(rule.before);
    if (rule.withGroup) {
      out.append(matcher->group(1, status));
      out.append(rule.after);
    }
    copied = matcher->end(status);
  }
  if (U_FAILURE(status)) return out;
  if (!reserved) return text;
  out.append(text, copied, text.length() - copied);
  return out;
}

void replaceAll(std::string& text, const std::string& what, std::string_view with) {
  if (what.empty()) return;
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out.append(with);
    from = at + what.size();
  }
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string redact(std::string_view text, const std::optional<std::string>& home,
                   std::size_t maxLength) {
  std::string working(text);
  if (home && Unicode::graphemeCount(*home) >= 2) {
    std::string folder = *home;
    if (folder.back() == '/') folder.pop_back();
    replaceAll(working, folder, "~");
  }

  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(working);
  for (const Rule& rule : rules()) {
    if (!rule.needs.isEmpty() && unicode.indexOf(rule.needs) < 0) continue;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString replaced = replaceMatches(rule, rule.find, unicode, status);
    // A rule that cannot run (ICU out of memory or stack) would let what it guards
    // through, so the whole text goes instead.
    if (U_FAILURE(status)) {
      unicode = icu::UnicodeString::fromUTF8("<redacted>");
      break;
    }
    unicode = std::move(replaced);
  }

  std::string scrubbed;
  unicode.toUTF8String(scrubbed);
  return Unicode::truncate(scrubbed, maxLength);
}

}  // namespace larkwell::Redactor

namespace larkwell::Redactor::internal {

std::string replaceWebAddresses(std::string_view text, bool byPattern) {
  for (const Rule& rule : rules()) {
    if (rule.find != &findWebAddress) continue;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString replaced =
        replaceMatches(rule, byPattern ? &findByPattern : rule.find,
                       icu::UnicodeString::fromUTF8(std::string(text)), status);
    std::string out;
    if (U_SUCCESS(status)) replaced.toUTF8String(out);
    return out;
  }
  return {};
}

}  // namespace larkwell::Redactor::internal
