// Whether a Codex settings file already defines the bridge's server. A second
// [mcp_servers.larkwell] table appended to a file that defines the server in
// another form makes the file fail to load, so every form counts: the table
// header, a table below it, an inline table, and dotted keys, at any level.
//
// This is a scanner for exactly that question, not a TOML parser: it follows
// the structure (table headers, keys, strings, arrays and inline tables across
// lines) and skips a line it cannot read rather than failing.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/agent_setup.h"

namespace larkwell {

namespace {

using KeyPath = std::vector<std::string>;

class TomlScanner {
 public:
  explicit TomlScanner(std::string_view text) : s_(text) {}

  bool definesServer() {
    KeyPath table;
    while (i_ < s_.size()) {
      skipBlankAndComments();
      if (i_ >= s_.size()) break;
      const size_t lineStart = i_;
      if (s_[i_] == '[') {
        if (auto header = readHeader()) {
          if (isServerPath(*header)) return true;
          table = std::move(*header);
        } else {
          i_ = lineStart;
        }
      } else if (auto key = readKey()) {
        skipSpaces();
        if (peek() == '=') {
          ++i_;
          skipSpaces();
          KeyPath full = table;
          full.insert(full.end(), key->begin(), key->end());
          if (isServerPath(full)) return true;
          if (skipValue(full)) return true;
        }
      }
      skipToNextLine();
    }
    return false;
  }

 private:
  static bool isServerPath(const KeyPath& path) {
    return path.size() >= 2 && path[0] == "mcp_servers" && path[1] == AgentSetup::serverName;
  }

  char peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  bool startsWith(std::string_view token) const {
    return i_ <= s_.size() && s_.substr(i_, token.size()) == token;
  }

  void skipSpaces() {
    while (peek() == ' ' || peek() == '\t') ++i_;
  }
  void skipToNextLine() {
    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
    if (i_ < s_.size()) ++i_;
  }
  void skipBlankAndComments() {
    for (;;) {
      while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n') ++i_;
      if (peek() != '#') return;
      skipToNextLine();
    }
  }

  // "[a.b]" or "[[a.b]]" followed by nothing but a comment; none otherwise.
  std::optional<KeyPath> readHeader() {
    const bool arrayTable = startsWith("[[");
    i_ += arrayTable ? 2 : 1;
    skipSpaces();
    auto key = readKey();
    if (!key) return std::nullopt;
    skipSpaces();
    if (!startsWith(arrayTable ? "]]" : "]")) return std::nullopt;
    i_ += arrayTable ? 2 : 1;
    skipSpaces();
    if (peek() != '\0' && peek() != '\n' && peek() != '\r' && peek() != '#') return std::nullopt;
    return key;
  }

  // A dotted key: simple keys (bare, "basic" or 'literal') joined by dots.
  std::optional<KeyPath> readKey() {
    KeyPath path;
    for (;;) {
      skipSpaces();
      auto part = readSimpleKey();
      if (!part) return std::nullopt;
      path.push_back(std::move(*part));
      skipSpaces();
      if (peek() != '.') return path;
      ++i_;
    }
  }

  std::optional<std::string> readSimpleKey() {
    const char c = peek();
    if (c == '"' && !startsWith("\"\"\"")) return readBasicString();
    if (c == '\'' && !startsWith("'''")) return readLiteralString();
    std::string out;
    while (isBareKeyChar(peek())) out += s_[i_++];
    if (out.empty()) return std::nullopt;
    return out;
  }
  static bool isBareKeyChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  }

  // A one-line "basic" string; the common escapes are decoded so a quoted key
  // compares by its value.
  std::optional<std::string> readBasicString() {
    ++i_;
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\n') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
        ++i_;
        switch (s_[i_]) {
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          case 'r':
            out += '\r';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          default:
            out += s_[i_];
            break;
        }
        ++i_;
      } else {
        out += s_[i_++];
      }
    }
    if (peek() != '"') return std::nullopt;
    ++i_;
    return out;
  }
  std::optional<std::string> readLiteralString() {
    ++i_;
    const size_t start = i_;
    while (i_ < s_.size() && s_[i_] != '\'' && s_[i_] != '\n') ++i_;
    if (peek() != '\'') return std::nullopt;
    return std::string(s_.substr(start, i_++ - start));
  }

  // Skips a """…""" or '''…''' string, which may span lines.
  void skipMultilineString(std::string_view delimiter) {
    i_ += 3;
    const bool escapes = delimiter == "\"\"\"";
    while (i_ < s_.size()) {
      if (escapes && s_[i_] == '\\') {
        i_ = std::min(i_ + 2, s_.size());
        continue;
      }
      if (startsWith(delimiter)) {
        i_ += 3;
        // A closing delimiter may be preceded by up to two quotes of the text.
        while (peek() == delimiter[0]) ++i_;
        return;
      }
      ++i_;
    }
  }

  // Skips one value; answers whether an inline table inside it defines the
  // server (its keys are read below `path`).
  bool skipValue(const KeyPath& path) {
    if (startsWith("\"\"\"")) {
      skipMultilineString("\"\"\"");
    } else if (startsWith("'''")) {
      skipMultilineString("'''");
    } else if (peek() == '"') {
      (void)readBasicString();
    } else if (peek() == '\'') {
      (void)readLiteralString();
    } else if (peek() == '[') {
      return skipArray(path);
    } else if (peek() == '{') {
      return scanInlineTable(path);
    } else {
      while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '}' && s_[i_] != '\n' &&
             s_[i_] != '#')
        ++i_;
    }
    return false;
  }

  // Arrays may span lines and hold comments.
  bool skipArray(const KeyPath& path) {
    ++i_;
    for (;;) {
      skipBlankAndComments();
      if (i_ >= s_.size()) return false;
      if (peek() == ']') {
        ++i_;
        return false;
      }
      if (peek() == ',') {
        ++i_;
        continue;
      }
      const size_t before = i_;
      if (skipValue(path)) return true;
      if (i_ == before) ++i_;
    }
  }

  bool scanInlineTable(const KeyPath& path) {
    ++i_;
    for (;;) {
      skipBlankAndComments();
      if (i_ >= s_.size()) return false;
      if (peek() == '}') {
        ++i_;
        return false;
      }
      if (peek() == ',') {
        ++i_;
        continue;
      }
      auto key = readKey();
      if (!key) {
        ++i_;
        continue;
      }
      KeyPath full = path;
      full.insert(full.end(), key->begin(), key->end());
      if (isServerPath(full)) return true;
      skipSpaces();
      if (peek() != '=') continue;
      ++i_;
      skipSpaces();
      if (skipValue(full)) return true;
    }
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

bool AgentSetup::tomlHasServer(std::string_view text) {
  if (text.find("[mcp_servers.larkwell]") != std::string_view::npos) return true;
  return TomlScanner(text).definesServer();
}

}  // namespace larkwell
