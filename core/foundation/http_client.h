#pragma once
// HttpClient: the framework's one way out to an HTTP server, on libcurl.
//
// Every request is one blocking transfer on its own easy handle, so one client
// may be used from any number of threads at once. The rules hold for every
// request and cannot be switched off:
// - Only https addresses, or plain http to the loopback address (127.0.0.0/8,
//   [::1] or "localhost"), which is what tests use; any other address is refused
//   before anything is sent.
// - Server certificates and host names are verified.
// - No cookies are stored or sent, nothing is cached, and redirects are not
//   followed: a 3xx reply comes back as it is.
// - Only the headers the request names are sent (libcurl's "Accept" and
//   "Expect" are suppressed), and nothing asks for compression.
// - Two time limits: the client's idle limit ends a transfer during which no
//   byte moved for that long (it also bounds the connection set-up), and the
//   request's own limit ends the whole transfer.
// A reply of any HTTP status is a response, with its headers; only a transfer
// that did not complete (or was cancelled through its flag) throws HttpError.

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkwell {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::string body;                                          // sent with POST
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  // When set, the transfer ends (HttpError) within about a second of the flag
  // turning true, so an owner that is going away need not wait out the time
  // limit. Must outlive the send call.
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // The reply's headers in the order received, names as the server wrote them.
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name, compared without letter case; none when the
  // reply has no such header.
  std::optional<std::string> header(std::string_view name) const;
};

// The request did not complete: a refused address, no connection, a failed TLS
// handshake, a time limit, or any other transport failure. The message says which.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parts of an absolute URL, as libcurl reads it; the scheme and host in
// lower case, the path percent-decoded.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string path;
};

class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds idleTimeout = std::chrono::seconds(20));

  // Performs the request and returns the reply, whatever its status. Throws
  // HttpError when the address is refused or the transfer does not complete.
  HttpResponse send(const HttpRequest& request) const;

  // True for an https address, and for an http address on the loopback address.
  static bool isPermittedAddress(std::string_view url);

  // The parts of an absolute URL with any scheme, or none when libcurl cannot
  // read it.
  static std::optional<ParsedUrl> parseUrl(std::string_view url);

  std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }

 private:
  std::chrono::milliseconds idleTimeout_;
};

}  // namespace larkwell
