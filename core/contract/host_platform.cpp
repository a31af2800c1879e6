/*
 * Turns os-release text into a short operating-system label, and names the architecture the
 * program was built for. Lines become a map of keys to unquoted values, from which the label is
 * put together and cut to length. The running-system variant only finds and reads a file, then
 * hands its contents to the same text function.
 */
#include "core/contract/host_platform.h"

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "core/foundation/unicode.h"

namespace larkwell {
namespace {

// One value of an os-release line: quotes removed and backslash escapes undone
// for double- and single-quoted values, as the format's shell-like syntax reads.
std::string unquote(std::string_view raw) {
  // Trailing blanks, and the carriage return of a CRLF line, must go first, or the last character
  // would not be the closing quote.
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
    raw.remove_suffix(1);
  // Without the size test a lone quote would match itself, and the length below would wrap around.
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    const char quote = raw.front();
    raw = raw.substr(1, raw.size() - 2);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
      // A backslash at the very end has nothing to escape and is kept.
      if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
      out.push_back(raw[i]);
    }
    return out;
  }
  return std::string(raw);
}

std::map<std::string, std::string> parseOsRelease(std::string_view text) {
  std::map<std::string, std::string> values;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string::npos) continue;
    // Splits at the first "=", so a value may contain more of them; a repeated key keeps its last
    // value.
    values[line.substr(0, eq)] = unquote(std::string_view(line).substr(eq + 1));
  }
  return values;
}

}  // namespace

std::string operatingSystemText(std::string_view osRelease) {
  const auto values = parseOsRelease(osRelease);
  const auto value = [&](const char* key) -> std::string {
    const auto it = values.find(key);
    // A blank value counts as missing, so NAME="" falls through to ID.
    return it == values.end() || Unicode::isBlank(it->second) ? std::string() : it->second;
  };
  std::string text = value("NAME");
  if (text.empty()) text = value("ID");
  if (text.empty()) text = "Linux";
  if (const auto version = value("VERSION_ID"); !version.empty()) text += " " + version;
  return Unicode::graphemePrefix(text, kOperatingSystemTextMax);
}

std::string currentOperatingSystemText() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    // "e": opened close-on-exec.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "re"), &std::fclose);
    // The first file that opens decides, even when it turns out empty.
    if (!file) continue;
    std::string contents;
    char buffer[4096];
    // The file is a few hundred bytes; the cap keeps an odd one from being read whole.
    while (contents.size() < 64 * 1024) {
      const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
      if (n == 0) break;
      contents.append(buffer, n);
    }
    return operatingSystemText(contents);
  }
  return "Linux";
}

std::string_view machineArch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

}  // namespace larkwell
