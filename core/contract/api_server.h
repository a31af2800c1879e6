#pragma once
// ApiServer: what the framework asks of the product's own API server, and
// ApiServerError, the three ways such a request fails. The one implementation is
// ApiServerClient (core/updates/api_server_client.h); the core service and the
// adapter updater hold it as an ApiServer, so tests can put anything in its place.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/contract/engine_protocol_adapters.h"
#include "core/contract/feedback.h"

namespace larkwell {

// A failed request to the product server. Its description is written for the
// user; two errors are equal only with the same kind and the same payload.
class ApiServerError : public std::exception {
 public:
  enum class Kind {
    rateLimited,  // the server answered 429
    rejected,     // any other answer outside 200 to 299
    offline,      // the request did not complete
  };

  static ApiServerError rateLimited(int64_t retryAfterSeconds) {
    return ApiServerError(Kind::rateLimited, retryAfterSeconds, 0, {});
  }
  // `status` is the HTTP status, 0 when the reply was not an HTTP reply.
  static ApiServerError rejected(int64_t status, std::string message) {
    return ApiServerError(Kind::rejected, 0, status, std::move(message));
  }
  static ApiServerError offline() { return ApiServerError(Kind::offline, 0, 0, {}); }

  Kind kind() const { return kind_; }
  // The wait the server asked for; rateLimited only.
  int64_t retryAfterSeconds() const { return retryAfterSeconds_; }
  // rejected only.
  int64_t status() const { return status_; }
  const std::string& message() const { return message_; }

  // "Too many requests. Try again in 120 s.", the server's message, or
  // "Larkwell could not reach its server. Check the connection."
  const std::string& errorDescription() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  bool operator==(const ApiServerError& other) const {
    return kind_ == other.kind_ && retryAfterSeconds_ == other.retryAfterSeconds_ &&
           status_ == other.status_ && message_ == other.message_;
  }

 private:
  ApiServerError(Kind kind, int64_t retryAfterSeconds, int64_t status, std::string message)
      : kind_(kind),
        retryAfterSeconds_(retryAfterSeconds),
        status_(status),
        message_(std::move(message)) {
    switch (kind_) {
      case Kind::rateLimited:
        description_ =
            "Too many requests. Try again in " + std::to_string(retryAfterSeconds_) + " s.";
        break;
      case Kind::rejected:
        description_ = message_;
        break;
      case Kind::offline:
        description_ = "Larkwell could not reach its server. Check the connection.";
        break;
    }
  }

  Kind kind_;
  int64_t retryAfterSeconds_;
  int64_t status_;
  std::string message_;
  std::string description_;
};

// The product server's requests. Each blocks until the server answers or the
// transfer fails, and throws ApiServerError, or the coder's EncodeError or
// DecodeError unchanged, so a caller can tell a protocol mismatch from a refusal.
// Any thread may call them, several at once.
inline constexpr std::string_view kFeedbackPath = "/v1/feedback";

class ApiServer {
 public:
  virtual ~ApiServer() = default;

  // kFeedbackPath: uploads one feedback report.
  virtual FeedbackUploadResponse feedback(const FeedbackUpload& upload) = 0;

  // "/v1/adapters/feed": whether a newer adapter bundle exists.
  virtual AdapterFeedResponse adapterFeed(const AdapterFeedRequest& request) = 0;
};

}  // namespace larkwell
