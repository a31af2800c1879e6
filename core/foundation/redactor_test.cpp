/*
 * Checks the redactor from outside through redact, and its web-address search through the internal
 * seam. A table of texts with their expected results covers the rules and the order they run in. A
 * second test plays the linear search against the pattern's own search on the same texts. The
 * remaining ones cover the cut to a length, invalid UTF-8 and calls from several threads at once.
 */
#include "core/foundation/redactor.h"

#include <future>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/redactor_internal.h"

namespace larkwell {
namespace {

// Above the longest result in the table, so no case there is cut: the long-run e-mail case gives
// 400 + 9 + 400 = 809 characters.
constexpr std::size_t kRoomy = 1000;

// A long run of e-mail local-part characters that no other rule touches.
std::string dottedRun() {
  // 400 characters. With no "@" in it the e-mail rule finds nothing, and the dots keep any stretch
  // of Base64 characters far below the 32 that rule needs.
  std::string run;
  for (int i = 0; i < 200; ++i) run += "a.";
  return run;
}

// A home of nullopt means none is given, while "" is a home that is present but under the
// two-character minimum; both leave the text's paths to the fixed rules.
struct Case {
  const char* name;
  std::string text;
  std::optional<std::string> home;
  std::string expected;
};

TEST(Redactor, RulesTable) {
  // Each expected text is what all the rules leave together. In the bearer case rule 1 gives
  // "Authorization: Bearer <redacted>", then rule 2 takes "Bearer" as the header's value and
  // leaves "Authorization=<redacted> <redacted>". In the address with a mail query the e-mail goes
  // first, and the web-address match then stops at the "<" of the marker. "~1/x" stays because the
  // later rule needs "~/".
  const Case cases[] = {
      // Home folder, then the "~/" rule.
      {"home with trailing slash", "open /home/alice/Documents/a.txt failed", "/home/alice/",
       "open ~/<path> failed"},
      {"home replaced everywhere", "cp /srv/u/a /srv/u/b", "/srv/u", "cp ~/<path> ~/<path>"},
      {"home as start of a longer name", "/Users/ab1/x", "/Users/ab", "~1/x"},
      {"one-character home ignored", "/a/b", "/", "/a/b"},
      {"empty home ignored", "/a/b", "", "/a/b"},
      {"no home", "/var/log/x", std::nullopt, "/var/log/x"},
      // 1 then 2: the header name keeps "=<redacted>", the token is gone.
      {"bearer header", "Authorization: Bearer abc.def-123", std::nullopt,
       "Authorization=<redacted> <redacted>"},
      {"basic alone", "sent Basic dXNlcjpwYXNz now", std::nullopt, "sent Basic <redacted> now"},
      // 2: named secrets.
      {"upper case, quoted value with a blank", "PASSWORD = 'my secret' ok", std::nullopt,
       "PASSWORD=<redacted> ok"},
      {"double-quoted value", "secret: \"a b;c\" end", std::nullopt, "secret=<redacted> end"},
      {"query pairs", "token=abc&sid=def,x", std::nullopt, "token=<redacted>&sid=<redacted>,x"},
      {"set-cookie", "Set-Cookie: ct0=abc; Path=/", std::nullopt, "Set-Cookie=<redacted>; Path=/"},
      {"sessionid", "sessionid=xyz", std::nullopt, "sessionid=<redacted>"},
      {"api key spellings", "apikey=1 api_key:2 API-KEY=3", std::nullopt,
       "apikey=<redacted> api_key=<redacted> API-KEY=<redacted>"},
      {"not a whole word", "mytoken=abc tokens=def", std::nullopt, "mytoken=abc tokens=def"},
      {"quoted JSON key", "{\"access_token\":\"abc123\",\"n\":1}", std::nullopt,
       "{\"access_token=<redacted>,\"n\":1}"},
      {"quote left open by a cut", "password=\"hunter2 and more", std::nullopt,
       "password=<redacted>"},
      // 3: JSON web tokens.
      {"jwt", "got eyJhbGci.eyJzdWIi.c2ln_-x back", std::nullopt, "got <redacted> back"},
      // 4, before 5 and 8.
      {"email in a sentence", "Contact jane.doe+x@example.co.uk today.", std::nullopt,
       "Contact <email> today."},
      {"email is never a handle", "cc @bob and bob@example.org", std::nullopt,
       "cc <handle> and <email>"},
      {"email inside a web address", "https://x.com/u?mail=a@b.co", std::nullopt,
       "<url:x.com><email>"},
      {"email right after the end of another", "a@b.com.x@c.de", std::nullopt, "<email><email>"},
      {"email after a long run without one", dottedRun() + " z@y.io " + dottedRun(), std::nullopt,
       dottedRun() + " <email> " + dottedRun()},
      // 5: web addresses keep the host.
      {"web address with path and query", "See HTTPS://api.example.com:443/v2/items?id=5#f now",
       std::nullopt, "See <url:api.example.com:443> now"},
      {"quoted web address", "url 'wss://h.io/x' end", std::nullopt, "url '<url:h.io>' end"},
      // 6 and 7: paths.
      {"other user's home", "at /home/bob/.config/app.ini:12", std::nullopt, "at ~/<path>:12"},
      {"mac home", "\"/Users/carol/Library/x y\"", std::nullopt, "\"~/<path> y\""},
      {"tilde path", "in ~/Library/Logs/a.log", std::nullopt, "in ~/<path>"},
      // 8: handles.
      {"handle at the start", "@jane_doe said hi", std::nullopt, "<handle> said hi"},
      {"handle after punctuation", "ping (@x.y)", std::nullopt, "ping (<handle>)"},
      {"at sign after a letter", "mail a@b", std::nullopt, "mail a@b"},
      // 9 and 10: long encoded strings.
      {"24 hex digits", "id 0123456789abcdef01234567 done", std::nullopt, "id <redacted> done"},
      {"23 hex digits", "id 0123456789abcdef0123456 done", std::nullopt,
       "id 0123456789abcdef0123456 done"},
      {"base64", "k ZmFrZS1rZXktZm9yLXRlc3RzLW9ubHktMTIzNDU2Nzg5== x", std::nullopt,
       "k <redacted> x"},
      {"31 base64 characters", "k ZmFrZS1rZXktZm9yLXRlc3RzLW9ubHk x", std::nullopt,
       "k ZmFrZS1rZXktZm9yLXRlc3RzLW9ubHk x"},
      {"empty", "", "/home/a", ""},
      {"plain text unchanged", "Could not post: the network said no.", std::nullopt,
       "Could not post: the network said no."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Redactor::redact(c.text, c.home, kRoomy), c.expected) << c.name;
  }
}

// The linear search of the web-address rule against the pattern's own search:
// hand-picked texts around the scheme's word boundary and case-insensitive
// letters, then random texts built from the pieces that matter to it.
TEST(Redactor, WebAddressSearchFindsWhatThePatternFinds) {
  const std::vector<std::string> pieces = {
      "a",      "Z",      "h",      "1",         ".",    "+",   "-",      "_",
      ":",      "/",      "//",     "://",       " ",    "?",   "#",      "\"",
      "'",      "<",      "@",      "\t",        "x://", "a.b", "\u00e9",  // é
      "\u0301",                                // a combining mark, passed over at word boundaries
      "\u200d", "\u00ad",                      // format characters
      "\u017f", "\u212a", "\u0130", "\u0131",  // ſ, Kelvin sign, İ, ı
      "\u00a0", "\u2028", "\u0660", "\U0001F600"};  // spaces, an Arabic digit, an emoji
  std::vector<std::string> texts = {
      "",
      "a://",
      "a:// ",
      "x:// a.a.a.a",
      "a.a.a.http://h.io/x y",
      "1a://h",
      "_a://h",
      "-.a://h",
      "1+b://h/p",
      "a1.b://h",
      "a:://b://c",
      "e\u0301a://h",
      "\u200da://h",
      "\u017f://h",
      "\u212a://h",
      "\u0130://h",
      "HTTP://H.IO https://x.y/z?q#f 'ftp://a'<b://c>",
      "http://a http://b",
  };
  // The fixed seed repeats the same texts on each run with one standard library; another library's
  // distributions may draw different ones.
  std::mt19937 random(34);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const auto n = std::uniform_int_distribution<int>(0, 14)(random);
    for (int k = 0; k < n; ++k)
      text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    texts.push_back(std::move(text));
  }
  // Both sides use the same compiled pattern and differ only in how a match is found, so a mistake
  // in the pattern itself shows in the table test, not here.
  for (const std::string& text : texts) {
    ASSERT_EQ(Redactor::internal::replaceWebAddresses(text, false),
              Redactor::internal::replaceWebAddresses(text, true))
        << text;
  }
}

TEST(Redactor, TruncatesByUserPerceivedCharacters) {
  // The mark is added on top of the limit: five characters at limit 5 stay as they are, six become
  // five plus "…", and limit 0 leaves the mark alone. "token=abc" is first scrubbed to the 16
  // characters of "token=<redacted>", then cut.
  EXPECT_EQ(Redactor::redact("abcde", std::nullopt, 5), "abcde");
  EXPECT_EQ(Redactor::redact("abcdef", std::nullopt, 5), "abcde\u2026");
  EXPECT_EQ(Redactor::redact("abc", std::nullopt, 0), "\u2026");
  // The cut happens after the rules, so markers count.
  EXPECT_EQ(Redactor::redact("token=abc", std::nullopt, 5), "token\u2026");
  // A cut never splits an emoji sequence or a letter from its combining mark.
  const std::string thumbs = "\U0001F44D\U0001F3FD";
  // Each thumb is two code points that count as one character, so limit 2 keeps four of the six
  // code points.
  EXPECT_EQ(Redactor::redact(thumbs + thumbs + thumbs, std::nullopt, 2),
            thumbs + thumbs + "\u2026");
  EXPECT_EQ(Redactor::redact("e\u0301e\u0301e\u0301", std::nullopt, 1), "e\u0301\u2026");
  // Four code points but two characters, exactly the limit, so no mark is added.
  EXPECT_EQ(Redactor::redact("e\u0301e\u0301", std::nullopt, 2), "e\u0301e\u0301");
}

TEST(Redactor, InvalidUtf8ReadsAsReplacementCharacters) {
  // The byte 0xff cannot occur in UTF-8; it becomes one U+FFFD when the text is converted for the
  // rules.
  EXPECT_EQ(Redactor::redact("\xff ok", std::nullopt, kRoomy), "\ufffd ok");
}

TEST(Redactor, FirstCallsRacingGiveTheSameResult) {
  const std::string text = "Bearer abc user@example.com /home/x/y @h";
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 8; ++i) {
    // The explicit policy gives each call its own thread; the default one could put it off until
    // get() and run them one by one. The tasks read text by reference, so it has to outlive them.
    calls.push_back(std::async(std::launch::async,
                               [&] { return Redactor::redact(text, std::nullopt, kRoomy); }));
  }
  for (auto& call : calls) {
    // With no home passed, "/home/x/y" still goes through the rule for any user's folder.
    EXPECT_EQ(call.get(), "Bearer <redacted> <email> ~/<path> <handle>");
  }
}

}  // namespace
}  // namespace larkwell
