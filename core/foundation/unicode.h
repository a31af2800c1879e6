#pragma once
// Small Unicode helpers on UTF-8 text, built on ICU, for every module that counts,
// cuts, compares or normalises user text.
//
// Three ways of counting a text's length appear in the system, and each helper
// says which one it uses:
// - user-perceived characters (grapheme clusters: a letter with its combining
//   marks, or a whole emoji sequence, is one), for display limits and cutting;
// - Unicode scalar values (code points), for network text limits;
// - UTF-16 code units, for offsets into a text.
//
// Input need not be valid UTF-8: every helper reads an invalid byte as U+FFFD, so
// no input makes one fail. This file is the one place that repairs or cuts
// UTF-8; code elsewhere calls these helpers instead of looking at bytes. Helpers that cut a text
// keep the original bytes of the part they keep; helpers that transform a text (case folding, NFC)
// write U+FFFD in place of invalid bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace larkwell::Unicode {

// The number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);

// The first `count` user-perceived characters of the text, never splitting one;
// the whole text when it has no more than `count`.
std::string graphemePrefix(std::string_view text, std::size_t count);

// The text unchanged when it has at most `maxCharacters` user-perceived
// characters; otherwise its first `maxCharacters` followed by `ellipsis`.
std::string truncate(std::string_view text, std::size_t maxCharacters,
                     std::string_view ellipsis = "\u2026");

// The most of a value from outside (an id, a path, a name, a method) that an
// error message quotes, in user-perceived characters. Ordinary values fit whole.
inline constexpr std::size_t kQuotedCharacters = 300;

// The text as a message quotes it: unchanged when it has at most
// `maxCharacters` user-perceived characters and at most 4 bytes for each;
// otherwise its first characters within both bounds followed by "…". Past the
// byte bound only that many bytes are read, and a character they end inside is
// left out, unless it is the first (a letter with endless combining marks),
// which is then cut between its scalars: no input passes whole.
std::string clip(std::string_view text, std::size_t maxCharacters = kQuotedCharacters);

// The most of a path that a message quotes, in bytes: the system's path limit.
inline constexpr std::size_t kPathBytes = 4096;

// A path as a message quotes it: as the caller wrote it up to kPathBytes;
// past that, its characters within that many bytes followed by "…" (cut as
// clip() cuts past its byte bound).
std::string clipPath(std::string_view path);

// The number of Unicode scalar values (code points).
std::size_t scalarCount(std::string_view text);

// The last `count` scalar values of the text, never splitting one; the whole
// text when it has no more than `count`. A scalar is counted by its first byte,
// so stray continuation bytes travel with the scalar before them.
std::string lastScalars(std::string_view text, std::size_t count);

// The text with each invalid UTF-8 sequence replaced by U+FFFD: one
// replacement for each maximal part of a sequence that could have been valid,
// and one for each other invalid byte. Valid text comes back unchanged.
std::string repair(std::string_view bytes);

// The length in UTF-16 code units.
std::size_t utf16Length(std::string_view text);

// Full Unicode case folding (default mappings), for case-insensitive comparison:
// "Straße" and "STRASSE" fold to the same text.
std::string caseFold(std::string_view text);

// The text in Normalization Form C.
std::string nfc(std::string_view text);

// True when the text is empty or holds nothing but Unicode white space (spaces,
// tabs, line breaks and the other White_Space characters).
bool isBlank(std::string_view text);

// The text without the Unicode white space (spaces, tabs, line breaks and the
// other White_Space characters) at either end; the bytes between stay as they are.
std::string trim(std::string_view text);

}  // namespace larkwell::Unicode
