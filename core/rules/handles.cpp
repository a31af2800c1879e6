/*
 * Turns typed or pasted account names into bare handles and builds profile addresses from handles.
 * normalize trims the text, asks pathOfAddressWithHost whether it is a web address, takes the
 * first non-empty path component if so, and strips leading "@" signs last. The address is split in
 * order into scheme, authority, host and path, and a text that fails one of these steps is treated
 * as a plain handle.
 */
#include "core/rules/handles.h"

#include <cctype>

#include "core/foundation/unicode.h"

namespace larkwell::Handles {
namespace {

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool schemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%40" and the like decoded; a "%" that starts no escape stays as it is.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the end is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The path of a web address that has a host, or none when the text is not
// such an address: a scheme, "//", an authority whose host is not empty, then
// the path up to a query or fragment. A text with white space or control
// characters is no address.
std::optional<std::string_view> pathOfAddressWithHost(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  size_t colon = 0;
  while (colon < text.size() && schemeChar(text[colon])) ++colon;
  if (colon >= text.size() || text[colon] != ':') return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  const size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority;
  // An IPv6 host contains colons of its own, so the bracketed part is taken whole before a colon
  // can be read as the start of the port.
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = host.substr(0, close + 1);
  } else if (const size_t port = host.find(':'); port != std::string_view::npos) {
    host = host.substr(0, port);
  }
  if (host.empty()) return std::nullopt;
  if (authorityEnd == std::string_view::npos) return std::string_view{};
  std::string_view path = rest.substr(authorityEnd);
  return path.substr(0, path.find_first_of("?#"));
}

}  // namespace

std::string normalize(std::string_view text) {
  // Trimmed first, because a line break left at the end would make the address check reject a
  // pasted link.
  std::string handle = Unicode::trim(text);
  if (const auto path = pathOfAddressWithHost(handle)) {
    std::string first;
    std::string_view rest = *path;
    while (!rest.empty()) {
      const size_t slash = rest.find('/');
      const std::string_view component = rest.substr(0, slash);
      if (!component.empty()) {
        // Decoded only after the split, so an escaped slash stays inside the component.
        first = percentDecoded(component);
        break;
      }
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    handle = std::move(first);
  }
  // Done after the decoding, so "%40maker" loses its "@" as well.
  const size_t start = handle.find_first_not_of('@');
  return start == std::string::npos ? std::string() : handle.substr(start);
}

std::optional<std::string> profileURL(Network network, std::string_view handle) {
  const std::string h(handle);
  switch (network) {
    case Network::x:
      return "https://x.com/" + h;
    case Network::instagram:
      return "https://www.instagram.com/" + h + "/";
    case Network::threads:
      return "https://www.threads.net/@" + h;
    case Network::tiktok:
      return "https://www.tiktok.com/@" + h;
    case Network::facebook:
      return "https://www.facebook.com/" + h;
    case Network::youtube:
      return "https://www.youtube.com/@" + h;
    case Network::bluesky:
      return "https://bsky.app/profile/" + h;
    case Network::devto:
      return "https://dev.to/" + h;
    case Network::nostr:
    case Network::discord:
    case Network::fixture:
      return std::nullopt;
  }
  // Reached only for a value outside the listed networks.
  return std::nullopt;
}

}  // namespace larkwell::Handles
