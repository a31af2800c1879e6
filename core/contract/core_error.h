#pragma once
// The one error that every service operation throws. The application shows its
// message; the agent socket sends code, message, hint and rate verdict.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/contract/rate.h"
#include "core/contract/vocabulary.h"

namespace larkwell {

class CoreError : public std::exception {
 public:
  CoreError(RpcErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}
  CoreError(RpcErrorCode code, std::string message, std::optional<std::string> hint,
            std::optional<PostRateCheck> rateCheck = std::nullopt)
      : code_(code),
        message_(std::move(message)),
        specificHint_(std::move(hint)),
        rateCheck_(std::move(rateCheck)) {}

  // "{kind} {id} was not found." with code notFound; kinds are display forms
  // such as "Post", "Media item" or "Plan".
  static CoreError notFound(std::string_view kind, std::string_view id);
  // The fixed hint of a code, or none.
  static std::optional<std::string> hintFor(RpcErrorCode code);

  RpcErrorCode code() const { return code_; }
  const std::string& message() const { return message_; }
  const std::optional<std::string>& specificHint() const { return specificHint_; }
  const std::optional<PostRateCheck>& rateCheck() const { return rateCheck_; }
  // The thrower's hint when given (even when empty), else the code's fixed hint.
  std::optional<std::string> hint() const;

  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const CoreError& other) const {
    return code_ == other.code_ && message_ == other.message_ &&
           specificHint_ == other.specificHint_ && rateCheck_ == other.rateCheck_;
  }

 private:
  RpcErrorCode code_;
  std::string message_;
  std::optional<std::string> specificHint_;
  std::optional<PostRateCheck> rateCheck_;
};

// The host name of the product's web site, named in the peerRejected hint. A
// build setting; this is its default.
inline constexpr std::string_view kProductWebHost = "larkwell.app";

}  // namespace larkwell
