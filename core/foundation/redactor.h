#pragma once
// Scrubs texts that leave the computer or go into a shared report (telemetry
// error texts, diagnostics lines, problem reports): credentials, personal data and
// the user's file paths are replaced by markers, and the result is cut to a
// length. The rules are broad on purpose: anything that looks like a token, a key,
// an e-mail address, a web address, a home path, a handle or a long encoded string
// goes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace larkwell::Redactor {

// The scrubbed text:
// 1. when `home` has at least two characters, it loses one trailing "/" and every
//    occurrence of it in the text (plain, case-sensitive) becomes "~";
// 2. the fixed rules, in order, each replacing every non-overlapping match of the
//    text left by the rule before: authorisation header values, named secrets,
//    JSON web tokens, e-mail addresses, web addresses (host kept), home-folder
//    paths, "~/" paths, handles, long hexadecimal strings, long Base64 strings;
// 3. when the result has more than `maxLength` user-perceived characters, its
//    first `maxLength` followed by "…".
// Never fails; any thread may call it. Invalid UTF-8 reads as U+FFFD.
std::string redact(std::string_view text, const std::optional<std::string>& home,
                   std::size_t maxLength);

}  // namespace larkwell::Redactor
