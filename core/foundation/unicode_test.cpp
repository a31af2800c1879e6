#include "core/foundation/unicode.h"

#include <gtest/gtest.h>

namespace larkwell {
namespace {

// Sample texts whose user-perceived characters differ from their code points.
constexpr const char* kCombining = "e\u0301";              // e + combining acute
constexpr const char* kSkinTone = "\U0001F44D\U0001F3FD";  // thumbs up + tone
constexpr const char* kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // ZWJ sequence
constexpr const char* kFlags = "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA";     // two flags

TEST(Unicode, CountsInEachUnit) {
  struct Row {
    std::string text;
    std::size_t graphemes, scalars, utf16;
  };
  const Row rows[] = {
      {"", 0, 0, 0},
      {"abc", 3, 3, 3},
      {kCombining, 1, 2, 2},
      {kSkinTone, 1, 2, 4},
      {kFamily, 1, 5, 8},
      {kFlags, 2, 4, 8},
      {"\r\n", 1, 2, 2},
      {"\u00e9\u4e2d", 2, 2, 2},
      // Each invalid byte reads as one U+FFFD.
      {"\xff\xfe", 2, 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Unicode::graphemeCount(row.text), row.graphemes);
    EXPECT_EQ(Unicode::scalarCount(row.text), row.scalars);
    EXPECT_EQ(Unicode::utf16Length(row.text), row.utf16);
  }
}

TEST(Unicode, PrefixAndTruncateNeverSplitACharacter) {
  const std::string mixed = std::string("a") + kCombining + kFamily + kSkinTone + "z";
  EXPECT_EQ(Unicode::graphemePrefix(mixed, 0), "");
  EXPECT_EQ(Unicode::graphemePrefix(mixed, 2), std::string("a") + kCombining);
  EXPECT_EQ(Unicode::graphemePrefix(mixed, 3), std::string("a") + kCombining + kFamily);
  EXPECT_EQ(Unicode::graphemePrefix(mixed, 5), mixed);
  EXPECT_EQ(Unicode::graphemePrefix(mixed, 50), mixed);

  EXPECT_EQ(Unicode::truncate(mixed, 5), mixed);
  EXPECT_EQ(Unicode::truncate(mixed, 4),
            std::string("a") + kCombining + kFamily + kSkinTone + "\u2026");
  EXPECT_EQ(Unicode::truncate(mixed, 0), "\u2026");
  EXPECT_EQ(Unicode::truncate(kFlags, 1, "..."), std::string("\U0001F1EB\U0001F1F7..."));
  EXPECT_EQ(Unicode::truncate("", 0), "");
  // The kept part keeps its original bytes, invalid ones included.
  EXPECT_EQ(Unicode::truncate("\xff"
                              "ab",
                              2),
            "\xff"
            "a\u2026");
}

// What a message quotes of a value: ordinary values whole, long ones cut to the
// bound with "…", and nothing ever past the byte bound or split inside a scalar.
TEST(Unicode, ClipKeepsOrdinaryValuesAndCutsLongOnes) {
  const std::string ellipsis = "\u2026";
  const std::string path = "/home/maker/Pictures/launch day/" + std::string(200, 'p') + ".png";
  const std::string accents = [] {
    std::string out;
    for (int i = 0; i < 400; ++i) out += "\u00e9";  // 2 bytes each
    return out;
  }();
  std::string endless = "e";  // one character of a million combining marks
  for (int i = 0; i < 500'000; ++i) endless += "\u0301";
  struct Row {
    const char* name;
    std::string text;
    std::size_t max;
    std::string clipped;
  };
  const std::vector<Row> rows = {
      {"empty", "", 300, ""},
      {"id", "post_01HZX4J9Q3", 300, "post_01HZX4J9Q3"},
      {"path of 236 characters", path, 300, path},
      {"exactly the bound", std::string(300, 'a'), 300, std::string(300, 'a')},
      {"one past the bound", std::string(301, 'a'), 300, std::string(300, 'a') + ellipsis},
      {"10 MB id", std::string(10 << 20, 'x'), 300, std::string(300, 'x') + ellipsis},
      {"1 MB path", "/tmp/" + std::string(1 << 20, 'd'), 300,
       "/tmp/" + std::string(295, 'd') + ellipsis},
      {"two-byte letters within the bound", accents.substr(0, 600), 300, accents.substr(0, 600)},
      {"two-byte letters past it", accents, 300, accents.substr(0, 600) + ellipsis},
      {"an emoji sequence within the byte bound", kFamily, 5, kFamily},
      // 20 bytes end inside the second sequence, which is left out whole.
      {"emoji sequences past the byte bound", std::string(kFamily) + kFamily + kFamily, 5,
       std::string(kFamily) + ellipsis},
      {"one endless character", endless, 300, endless.substr(0, 1199) + ellipsis},
      {"a small bound", "abcdef", 3, "abc" + ellipsis},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string clipped = Unicode::clip(row.text, row.max);
    EXPECT_EQ(clipped.size(), row.clipped.size());
    EXPECT_TRUE(clipped == row.clipped);
    EXPECT_LE(clipped.size(), row.max * 4 + ellipsis.size());
    EXPECT_EQ(Unicode::repair(clipped), clipped) << "cut between scalars";
  }
  EXPECT_EQ(Unicode::clip(std::string(1000, 'a')),
            std::string(Unicode::kQuotedCharacters, 'a') + ellipsis);
}

// A path is quoted as written up to the system's path limit, in bytes,
// whatever its characters; only a longer one is cut, never inside a character.
TEST(Unicode, ClipPathKeepsPathsUpToThePathLimit) {
  const std::string ellipsis = "\u2026";
  const std::string e = "\xC3\xA9";  // two bytes
  const std::string limit(Unicode::kPathBytes, 'p');
  struct Row {
    const char* name;
    std::string path;
    std::string quoted;
  };
  const Row rows[] = {
      {"a short path", "/home/me/a.png", "/home/me/a.png"},
      {"far past the quoting of other values", "/" + std::string(1999, 'd'),
       "/" + std::string(1999, 'd')},
      {"exactly the limit", limit, limit},
      {"two-byte characters up to the limit",
       [&] {
         std::string p;
         while (p.size() < Unicode::kPathBytes) p += e;
         return p;
       }(),
       ""},
      {"one byte past the limit", limit + "x",
       std::string(Unicode::kPathBytes - 1, 'p') + ellipsis},
      // The limit falls inside a two-byte character: it is left out, and so is
      // the one before it, which a combining mark past the limit could go on.
      {"a character across the limit", std::string(Unicode::kPathBytes - 1, 'p') + e + "tail",
       std::string(Unicode::kPathBytes - 2, 'p') + ellipsis},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string quoted = Unicode::clipPath(row.path);
    EXPECT_TRUE(quoted == (row.quoted.empty() ? row.path : row.quoted))
        << quoted.size() << " bytes";
    EXPECT_LE(quoted.size(), Unicode::kPathBytes + ellipsis.size());
    EXPECT_EQ(Unicode::repair(quoted), quoted) << "cut between scalars";
  }
}

TEST(Unicode, RepairReplacesEachInvalidSequenceOnce) {
  struct Row {
    std::string_view in;
    std::string_view out;
  };
  const Row rows[] = {
      {"ok \xC3\xA9", "ok \xC3\xA9"},
      {"\xA9x", "\xEF\xBF\xBDx"},      // a stray continuation byte
      {"\xE2\x82", "\xEF\xBF\xBD"},    // a cut sequence is one replacement
      {"\xE2\x82x", "\xEF\xBF\xBDx"},  // ... also before more text
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // an overlong form
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xF0\x9F\x91\x8D", "\xF0\x9F\x91\x8D"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(Unicode::repair(r.in), r.out) << r.in;
}

TEST(Unicode, LastScalarsNeverSplitOne) {
  EXPECT_EQ(Unicode::lastScalars("1234567890", 6), "567890");
  EXPECT_EQ(Unicode::lastScalars("abc", 6), "abc");
  EXPECT_EQ(Unicode::lastScalars("ab\u00e9\u00e9\u00e9\u00e9\u00e9", 6),
            "b\u00e9\u00e9\u00e9\u00e9\u00e9");
  EXPECT_EQ(Unicode::lastScalars(kFamily, 1), "\U0001F467");
  EXPECT_EQ(Unicode::lastScalars("abc", 0), "");
  EXPECT_EQ(Unicode::lastScalars("", 3), "");
}

TEST(Unicode, CaseFoldingMatchesFullFolding) {
  EXPECT_EQ(Unicode::caseFold("Stra\u00dfe"), "strasse");
  EXPECT_EQ(Unicode::caseFold("Stra\u00dfe"), Unicode::caseFold("STRASSE"));
  EXPECT_EQ(Unicode::caseFold("\u039f\u0394\u039f\u03a3"),
            Unicode::caseFold("\u03bf\u03b4\u03bf\u03c2"));
  EXPECT_EQ(Unicode::caseFold("MiXeD 123"), "mixed 123");
  EXPECT_EQ(Unicode::caseFold("\xff"), "\ufffd");
}

TEST(Unicode, NfcComposes) {
  EXPECT_EQ(Unicode::nfc(kCombining), "\u00e9");
  EXPECT_EQ(Unicode::nfc("\u212b"), "\u00c5");  // angstrom sign
  EXPECT_EQ(Unicode::nfc("plain \u00e9"), "plain \u00e9");
  EXPECT_EQ(Unicode::nfc(""), "");
}

TEST(Unicode, BlankMeansOnlyWhiteSpace) {
  for (const char* blank : {"", " ", " \t\r\n", "\u00a0\u3000\u2028"}) {
    EXPECT_TRUE(Unicode::isBlank(blank)) << blank;
  }
  for (const char* text : {" a ", "\u200b", "\xff", "."}) {
    EXPECT_FALSE(Unicode::isBlank(text)) << text;
  }
}

TEST(Unicode, TrimDropsWhiteSpaceAtBothEndsOnly) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", ""},
      {" \t\n", ""},
      {"  a b \n", "a b"},
      {"\u00a0\u3000x\u2028", "x"},
      {"\xff ", "\xff"},  // an invalid byte is kept as it is
      {"\u200bx", "\u200bx"},
  };
  for (const auto& [text, trimmed] : rows) EXPECT_EQ(Unicode::trim(text), trimmed) << text;
}

}  // namespace
}  // namespace larkwell
