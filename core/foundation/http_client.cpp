/*
 * Sends one HTTP request per call through libcurl and blocks until it is answered, fails or is
 * cancelled. send first has the address checked by isPermittedAddress, which works on the
 * lower-cased parts from parseUrl, then prepares a fresh easy handle, so calls share no handle.
 * While curl_easy_perform runs, the callbacks fill send's local buffers, which move into the
 * HttpResponse on success. Failures end as HttpError, but a reply with an error status such as 404
 * is returned like any other.
 */
#include "core/foundation/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace larkwell {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Text handed out by curl_url_get belongs to the caller and must go back through curl_free, not
// delete.
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, TextDeleter>;

// libcurl's global set-up is not safe to run twice at once; it runs once for the
// process and is never undone, since other libraries may share it.
void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Copies the part into a string and frees libcurl's own text. A part the address lacks and a
// failed lookup both give nullopt.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned int flags) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  CurlText text(raw);
  return std::string(text.get());
}

std::string lowerCase(std::string text) {
  // tolower is undefined for negative values, so each character goes in as unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 in dotted form; libcurl has already normalised the address.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (!std::isdigit(static_cast<unsigned char>(c)))
      return false;
  }
  return dots == 3;
}

// libcurl takes any count other than the one it passed in as a write error and ends the transfer,
// so the full size is returned.
size_t collectBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// One header line at a time; a status line starts the list afresh, so only the
// final reply's headers remain (an interim "100 Continue" brings its own).
size_t collectHeader(char* data, size_t size, size_t count, void* out) {
  auto& headers = *static_cast<std::vector<std::pair<std::string, std::string>>*>(out);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    headers.clear();
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Splits at the first colon only, so "Host: a:80" gives "Host" and "a:80". The blank line that
    // ends the headers has no colon and adds nothing.
    headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                         std::string(trimmed(line.substr(colon + 1))));
  }
  return size * count;
}

// A non-zero result makes curl_easy_perform stop with CURLE_ABORTED_BY_CALLBACK, which send turns
// into its cancelled error.
int checkCancel(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// A refused option throws, so no request goes out with a setting missing. curl_easy_setopt is
// variadic and converts nothing, so numeric options need a long, hence 0L and 1L at the calls.
template <class... Args>
void setOption(CURL* handle, CURLoption option, Args... args) {
  const CURLcode code = curl_easy_setopt(handle, option, args...);
  if (code != CURLE_OK)
    throw HttpError(
        fmt::format("The request could not be prepared: {}.", curl_easy_strerror(code)));
}

}  // namespace

// Ignores case in the name; when a header was sent more than once, the first one received wins.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  const std::string wanted = lowerCase(std::string(name));
  for (const auto& [key, value] : headers)
    if (lowerCase(key) == wanted) return value;
  return std::nullopt;
}

HttpClient::HttpClient(std::chrono::milliseconds idleTimeout) : idleTimeout_(idleTimeout) {
  initialiseOnce();
}

std::optional<ParsedUrl> HttpClient::parseUrl(std::string_view url) {
  initialiseOnce();
  UrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  // libcurl needs a terminated string, which a string_view does not promise.
  const std::string text(url);
  // The flag lets schemes libcurl cannot transfer parse too, leaving callers to judge the scheme.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return std::nullopt;
  ParsedUrl parsed;
  auto scheme = urlPart(handle.get(), CURLUPART_SCHEME, 0);
  if (!scheme) return std::nullopt;
  parsed.scheme = lowerCase(*scheme);
  // A file address has no host.
  parsed.host = lowerCase(urlPart(handle.get(), CURLUPART_HOST, 0).value_or(""));
  // The path comes back decoded: /a%20b becomes "/a b".
  parsed.path = urlPart(handle.get(), CURLUPART_PATH, CURLU_URLDECODE).value_or("");
  return parsed;
}

// https passes with any non-empty host, plain http only with a loopback one; an address that does
// not parse is refused.
bool HttpClient::isPermittedAddress(std::string_view url) {
  const auto parsed = parseUrl(url);
  if (!parsed || parsed->host.empty()) return false;
  if (parsed->scheme == "https") return true;
  return parsed->scheme == "http" && isLoopbackHost(parsed->host);
}

HttpResponse HttpClient::send(const HttpRequest& request) const {
  if (!isPermittedAddress(request.url))
    throw HttpError("The address " + request.url +
                    " is refused: only https addresses are allowed, or http on this computer.");
  if (request.method != "GET" && request.method != "POST")
    throw HttpError("The request method " + request.method + " is not supported.");

  EasyHandle handle(curl_easy_init());
  if (!handle) throw HttpError("The request could not be prepared.");
  CURL* h = handle.get();

  HeaderList headers;
  auto addHeader = [&](const std::string& line) {
    // Appending to a non-empty list returns the same head, so the old pointer must be released
    // before reset or the list just grown would be freed. If appending fails, headers still owns
    // the list and frees it as the exception leaves.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) throw HttpError("The request could not be prepared.");
    (void)headers.release();
    headers.reset(grown);
  };
  for (const auto& [name, value] : request.headers) addHeader(name + ": " + value);
  // A name with nothing after the colon removes a header libcurl would add.
  addHeader("Accept:");
  // Otherwise libcurl may announce a larger POST with "Expect: 100-continue" and pause for an
  // interim reply before sending the body.
  addHeader("Expect:");

  std::string body;
  std::vector<std::pair<std::string, std::string>> replyHeaders;
  char errorText[CURL_ERROR_SIZE] = {};
  setOption(h, CURLOPT_URL, request.url.c_str());
  setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is returned to the caller as the reply, so its target is never contacted without
  // passing the address check.
  setOption(h, CURLOPT_FOLLOWLOCATION, 0L);
  setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
  setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // several threads send.
  setOption(h, CURLOPT_NOSIGNAL, 1L);
  // The loopback address never goes through a proxy.
  setOption(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  setOption(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  setOption(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idleTimeout_.count()));
  // No byte for the whole idle limit ends the transfer.
  setOption(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // The option counts whole seconds and zero would switch it off, so 1500 ms becomes 2 and an idle
  // limit of 0 becomes 1.
  setOption(h, CURLOPT_LOW_SPEED_TIME,
            std::max(1L, static_cast<long>(
                             std::chrono::ceil<std::chrono::seconds>(idleTimeout_).count())));
  setOption(h, CURLOPT_HTTPHEADER, headers.get());
  setOption(h, CURLOPT_WRITEFUNCTION, &collectBody);
  setOption(h, CURLOPT_WRITEDATA, static_cast<void*>(&body));
  setOption(h, CURLOPT_HEADERFUNCTION, &collectHeader);
  setOption(h, CURLOPT_HEADERDATA, static_cast<void*>(&replyHeaders));
  setOption(h, CURLOPT_ERRORBUFFER, errorText);
  if (request.cancel) {
    // libcurl calls this at least once a second, also while nothing moves.
    setOption(h, CURLOPT_XFERINFOFUNCTION, &checkCancel);
    setOption(h, CURLOPT_XFERINFODATA,
              static_cast<void*>(const_cast<std::atomic<bool>*>(request.cancel)));
    // Progress reports are off by default, and checkCancel is not called until they are turned on.
    setOption(h, CURLOPT_NOPROGRESS, 0L);
  }
  if (request.method == "POST") {
    setOption(h, CURLOPT_POST, 1L);
    // The explicit size lets the body hold zero bytes. libcurl does not copy the body, so
    // request.body must stay unchanged until curl_easy_perform returns.
    setOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    setOption(h, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    setOption(h, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_ABORTED_BY_CALLBACK && request.cancel && request.cancel->load())
    throw HttpError("The request to " + request.url + " was cancelled.");
  if (code != CURLE_OK) {
    // The buffer holds libcurl's detailed message when it wrote one; if it is still empty, the
    // general text for the code serves.
    const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    throw HttpError("The request to " + request.url + " failed: " + detail);
  }
  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(body);
  response.headers = std::move(replyHeaders);
  return response;
}

}  // namespace larkwell
