/*
 * Turns a link that opened the application into telemetry: it hides sensitive query values,
 * extracts campaign parameters, host and path, and builds the session's and the person's
 * properties from them. The functions in Attribution keep no state beyond constant tables and
 * expressions built on first use. Client::handleOpenURL adds the state: it drops links after an
 * opt-out, blank links and quick repeats, stores the entry of a new session and only then emits
 * the event. Client::adServicesAttribution is separate and remembers in the saved state when the
 * install token step is finished.
 */
#include "telemetry/attribution.h"

#include <regex>
#include <set>

#include "core/foundation/no_destructor.h"
#include "core/foundation/unicode.h"
#include "telemetry/kit_client.h"
#include "telemetry/kit_internal.h"

namespace larkwell::telvar {

namespace Attribution {

namespace {

const std::set<std::string>& exempt() {
  static const NoDestructor<std::set<std::string>> keys(
      std::set<std::string>{"session_id", "window_id", "sessionid_hash"});
  return *keys;
}

// The whole key must match, and a listed word must be its last part, at the start or after "_" or
// "-". So "X-Api-Key" and "my-secret" match, while "monkey" does not, although it ends in "key".
const std::regex& deny() {
  // A local static is built once, on the first call, even with several threads, so the expression
  // is not compiled again for each parameter.
  static const NoDestructor<std::regex> re(
      "^(?:.*[_-])?(auth|authorization|token|secret|password|passwd|pwd|api[_-]?key|apikey|jwt|"
      "bearer|sso|saml|csrf|xsrf|credentials?|cookie|set[_-]cookie|session|sid|identity|"
      "private[_-]?key)$",
      std::regex::ECMAScript | std::regex::icase);
  return *re;
}

// Finds the place where a word starts inside a camel-case key. scrubUrl() puts "_" there, so
// "accessToken" becomes "access_Token" and deny() sees a separator before "Token".
const std::regex& camel() {
  static const NoDestructor<std::regex> re("([a-z0-9])([A-Z])");
  return *re;
}

const std::regex& urlPattern() {
  static const NoDestructor<std::regex> re("^[a-zA-Z][a-zA-Z0-9+.-]*://([^/?#]*)([^?#]*)");
  return *re;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "+" as a space, then percent escapes; when an escape is malformed or the
// bytes are not UTF-8, the text with only the spaces replaced.
std::string decode(std::string_view text) {
  std::string spaced(text);
  // Must come before the escapes are decoded: a "+" written as "%2B" appears only later and so
  // stays a plus.
  for (char& c : spaced)
    if (c == '+') c = ' ';
  std::string out;
  out.reserve(spaced.size());
  for (std::size_t i = 0; i < spaced.size(); ++i) {
    if (spaced[i] != '%') {
      out.push_back(spaced[i]);
      continue;
    }
    // Two characters have to follow the "%". For "%4" the index is 0 and the size 2, so the text
    // is returned undecoded; "%41" has size 3 and goes on.
    if (i + 2 >= spaced.size()) return spaced;
    const int high = hexValue(spaced[i + 1]);
    const int low = hexValue(spaced[i + 2]);
    if (high < 0 || low < 0) return spaced;
    // "%21" gives 2 * 16 + 1 = 33, which is "!".
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // Checked once at the end because one character may be spread over several escapes. A text that
  // repair() would change was not valid UTF-8.
  if (Unicode::repair(out) != out) return spaced;
  return out;
}

// Empty pieces are kept, so "a&&b" gives three and an empty text gives one; scrubUrl() needs them
// to rebuild the query exactly. The pieces point into the given text and must not outlive it.
std::vector<std::string_view> splitAll(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    pieces.push_back(
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

std::optional<std::string> rawQuery(std::string_view url) {
  const auto mark = url.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  const auto hash = url.find('#', mark + 1);
  return std::string(url.substr(
      mark + 1, hash == std::string_view::npos ? std::string_view::npos : hash - mark - 1));
}

std::string orDirect(const std::optional<std::string>& text) {
  return text && !text->empty() ? *text : "$direct";
}

}  // namespace

const std::vector<std::string>& campaignParams() {
  static const NoDestructor<std::vector<std::string>> keys(std::vector<std::string>{
      "utm_source", "utm_medium", "utm_campaign", "utm_content", "utm_term",
      "gclid",      "gad_source", "gclsrc",       "dclid",       "gbraid",
      "wbraid",     "fbclid",     "msclkid",      "twclid",      "li_fat_id",
      "mc_cid",     "igshid",     "ttclid",       "rdt_cid",     "irclid"});
  return *keys;
}

std::string scrubUrl(std::string_view url) {
  const auto mark = url.find('?');
  if (mark == std::string_view::npos) return std::string(url);
  const std::string_view head = url.substr(0, mark + 1);
  const auto hash = url.find('#', mark + 1);
  const std::string_view query = url.substr(
      mark + 1, hash == std::string_view::npos ? std::string_view::npos : hash - mark - 1);
  const std::string_view fragment =
      hash == std::string_view::npos ? std::string_view() : url.substr(hash);

  // The link is put together again from its original pieces; decoded text serves only to judge a
  // key and is never written out.
  std::string out(head);
  bool first = true;
  for (const auto piece : splitAll(query, '&')) {
    // The separator goes before every piece but the first, empty ones included, so "a=1&&b=2"
    // keeps both "&".
    if (!first) out.push_back('&');
    first = false;
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
      out.append(piece);
      continue;
    }
    const std::string_view rawKey = piece.substr(0, equals);
    // Decoded so that an escaped spelling is judged like the plain one: "my%2Dsecret" is checked
    // as "my-secret".
    const std::string key = decode(rawKey);
    if ((!key.empty() && key.front() == '$') || exempt().count(key)) {
      out.append(piece);
      continue;
    }
    const std::string snake = std::regex_replace(key, camel(), "$1_$2");
    if (std::regex_match(snake, deny())) {
      out.append(rawKey);
      // The escaped form of "[Filtered]", so the result still reads as a query. It replaces
      // everything after the first "=", further "=" signs included.
      out.append("=%5BFiltered%5D");
    } else {
      out.append(piece);
    }
  }
  out.append(fragment);
  return out;
}

std::map<std::string, std::string> parseQuery(const std::optional<std::string>& query) {
  std::map<std::string, std::string> params;
  if (!query || query->empty()) return params;
  std::string_view text = *query;
  // front() needs a non-empty text, which the check above ensures. A lone "?" leaves one empty
  // piece, which the loop skips.
  if (text.front() == '?') text.remove_prefix(1);
  for (const auto piece : splitAll(text, '&')) {
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    std::string key = decode(piece.substr(0, equals));
    std::string value = equals == std::string_view::npos ? "" : decode(piece.substr(equals + 1));
    // Compared after decoding, so "%61=1&a=2" holds the key "a" twice and keeps "1".
    if (key.empty() || params.count(key)) continue;
    params.emplace(std::move(key), std::move(value));
  }
  return params;
}

std::map<std::string, std::string> campaign(std::string_view url) {
  const auto params = parseQuery(rawQuery(url));
  std::map<std::string, std::string> found;
  // Looks up the known keys instead of walking the parameters, so unknown ones drop out. Key
  // comparison is case-sensitive.
  for (const auto& key : campaignParams())
    if (const auto it = params.find(key); it != params.end() && !it->second.empty())
      found.emplace(key, it->second);
  return found;
}

HostPath hostPath(std::string_view url) {
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(url.begin(), url.end(), match, urlPattern())) return {};
  std::string host = match[1].str();
  // The last "@" is used, so user information that itself contains an "@" goes completely.
  if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  std::string path = match[2].str();
  HostPath result;
  if (!host.empty()) result.host = std::move(host);
  if (!path.empty()) result.path = std::move(path);
  return result;
}

std::map<std::string, std::string> sessionEntryProps(std::string_view url,
                                                     const std::optional<std::string>& referrer) {
  // Both referrer keys are present even without a referrer, as "$direct". A referrer with no
  // readable host, such as "mailto:someone", keeps its text but gets "$direct" as its domain.
  const bool given = referrer && !referrer->empty();
  std::map<std::string, std::string> props{
      {"$session_entry_url", scrubUrl(url)},
      {"$session_entry_referrer", orDirect(referrer)},
      {"$session_entry_referring_domain",
       given ? orDirect(hostPath(*referrer).host) : std::string("$direct")}};
  const auto link = hostPath(url);
  if (link.host) props["$session_entry_host"] = *link.host;
  if (link.path) props["$session_entry_pathname"] = *link.path;
  for (const auto& [key, value] : campaign(url)) props["$session_entry_" + key] = value;
  return props;
}

std::map<std::string, std::string> initialProps(std::string_view url,
                                                const std::optional<std::string>& referrer) {
  std::map<std::string, std::string> props{{"$initial_current_url", scrubUrl(url)}};
  const auto link = hostPath(url);
  if (link.host) props["$initial_host"] = *link.host;
  if (link.path) props["$initial_pathname"] = *link.path;
  // Unlike the session's entry, a missing or empty referrer adds no keys here.
  if (referrer && !referrer->empty()) {
    props["$initial_referrer"] = *referrer;
    props["$initial_referring_domain"] = orDirect(hostPath(*referrer).host);
  }
  for (const auto& [key, value] : campaign(url)) props["$initial_" + key] = value;
  return props;
}

std::optional<std::string> systemAdServicesToken() {
  // This code makes Client::adServicesAttribution mark the step as done, so it is not tried again.
  throw AdServicesError(AdServicesError::kUnsupported,
                        "Install attribution is not supported on this platform.");
}

}  // namespace Attribution

// True means an event was emitted; false means the link was ignored.
bool Client::handleOpenURL(const std::string& url, const std::optional<std::string>& referrer) {
  if (state.optedOut.value_or(false)) return false;
  if (url.find_first_not_of(" \t") == std::string::npos) return false;
  const double t = internal::secondsOf(now_());
  // Only the same link less than 2 s after the last accepted one is dropped. A dropped repeat does
  // not restart the period: with opens at 0, 1.5 and 2.5 s, the third is accepted.
  if (lastLink == url && t - lastLinkAt < 2) return false;
  lastLink = url;
  lastLinkAt = t;

  const std::string session = touchSession();
  // Only the first link of a session sets the entry; later ones leave it alone. This happens
  // before event() is called, so the entry is already in the state by then.
  if (state.entrySession != session) {
    state.entrySession = session;
    state.entryProps = Attribution::sessionEntryProps(url, referrer);
    saveState();
  }
  const bool given = referrer && !referrer->empty();
  Json props{{"url", Attribution::scrubUrl(url)},
             {"$referrer", given ? *referrer : "$direct"},
             {"$referring_domain", given ? Attribution::hostPath(*referrer).host.value_or("$direct")
                                         : std::string("$direct")}};
  for (const auto& [key, value] : Attribution::campaign(url)) props[key] = value;
  // Built from the current link each time, not just from the first one, and passed apart from the
  // event's own properties.
  Json setOnce = Json::object();
  for (const auto& [key, value] : Attribution::initialProps(url, referrer)) setOnce[key] = value;
  event("Deep Link Opened", props, std::nullopt, setOnce);
  return true;
}

void Client::adServicesAttribution(const std::function<std::optional<std::string>()>& token) {
  // An opt-out returns without setting the flag, so the step can still run after the user opts in
  // again.
  if (state.adServicesDone.value_or(false) || state.optedOut.value_or(false)) return;
  try {
    const auto value = token();
    if (value && !value->empty())
      event("install_attributed", Json{{"$adservices_token", *value}}, std::nullopt, std::nullopt);
    // Reached whenever token() returns, so a missing or empty token also ends the step, without an
    // event.
    state.adServicesDone = true;
    saveState();
  } catch (const AdServicesError& error) {
    debugLog(std::string("adservices: ") + error.what());
    // Other codes leave the flag unset, and a later call asks for the token again. This handler
    // must stay ahead of the std::exception one, which would otherwise catch this type as well.
    if (error.code == AdServicesError::kUnsupported) {
      state.adServicesDone = true;
      saveState();
    }
  } catch (const std::exception& error) {
    debugLog(std::string("adservices: ") + error.what());
  }
}

}  // namespace larkwell::telvar
