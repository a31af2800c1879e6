#pragma once
// ApiServerClient: the framework's client of the product's own API server. Both
// requests go through one private POST that turns every HTTP outcome into a
// decoded reply or one ApiServerError:
// - 200 to 299: the body decoded as the reply (a decoding failure, an empty body
//   included, is thrown as the coder's DecodeError);
// - 429: rateLimited with the integer "retryAfterSeconds" of a JSON object body,
//   else 60 (a Retry-After header is not read);
// - any other status: rejected with the status and the string "message" of a JSON
//   object body, else "The server answered <status>.";
// - no reply (refused address, no connection, TLS failure, time limit): offline.
// Nothing is retried, queued or logged here; callers decide.
//
// Requests carry one header, "Content-Type: application/json", and the body in
// the shared JSON coding. The HTTP client verifies TLS, keeps no cookies, follows
// no redirect and refuses plain http except on the loopback address. The client
// holds only values fixed at construction, so any thread may use it.

#include <chrono>
#include <string>
#include <string_view>

#include "core/contract/api_server.h"
#include "core/foundation/http_client.h"
#include "core/foundation/json.h"

namespace larkwell {

class ApiServerClient final : public ApiServer {
 public:
  // Idle limit of the default HTTP client, and the whole-request limit.
  static constexpr std::chrono::seconds kIdleTimeout{20};
  static constexpr std::chrono::seconds kRequestTimeout{60};
  static constexpr int64_t kDefaultRetryAfterSeconds = 60;

  // `baseURL` is the server's address; a path of its own stays in front of the
  // request paths. Without an HTTP client, one with the 20-second idle limit.
  explicit ApiServerClient(std::string baseURL, HttpClient http = HttpClient(kIdleTimeout));

  const std::string& baseURL() const { return baseURL_; }

  FeedbackUploadResponse feedback(const FeedbackUpload& upload) override;
  AdapterFeedResponse adapterFeed(const AdapterFeedRequest& request) override;

  // The base address with the path appended as further path components.
  static std::string address(std::string_view baseURL, std::string_view path);

 private:
  template <class Reply, class Body>
  Reply post(std::string_view path, const Body& body) const {
    return JSONCoding::decode<Reply>(exchange(path, JSONCoding::encode(body)));
  }
  // Sends the encoded body and returns the body of a 2xx reply; throws
  // ApiServerError for every other outcome.
  std::string exchange(std::string_view path, std::string body) const;

  std::string baseURL_;
  HttpClient http_;
};

}  // namespace larkwell
