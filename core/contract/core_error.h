#pragma once
// The one error that every service operation throws. The application shows its
// message; the agent socket sends code, message, hint and rate verdict.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/contract/vocabulary.h"

namespace larkwell {

struct PostRateCheck;  // core/contract/rate.h

class CoreError : public std::exception {
 public:
  // A message is kept to kMaxMessageCharacters (followed by "…" where cut): a
  // thrower that quotes a value from outside clips it (Unicode::clip, or
  // Unicode::clipPath for a path), and this bound holds for any it missed. It
  // lies far above the longest message the system composes from clipped values
  // (a refusal or a failure line for each of ten targets), which reads whole.
  CoreError(RpcErrorCode code, std::string message)
      : code_(code), message_(bounded(std::move(message))) {}
  CoreError(RpcErrorCode code, std::string message, std::optional<std::string> hint)
      : code_(code), message_(bounded(std::move(message))), specificHint_(std::move(hint)) {}
  // With the rate verdict that refused the action.
  CoreError(RpcErrorCode code, std::string message, std::optional<std::string> hint,
            PostRateCheck rateCheck);

  // "{kind} {id} was not found." with code notFound; kinds are display forms
  // such as "Post", "Media item" or "Plan". A long id is clipped.
  static CoreError notFound(std::string_view kind, std::string_view id);
  // The fixed hint of a code, or none.
  static std::optional<std::string> hintFor(RpcErrorCode code);

  RpcErrorCode code() const { return code_; }
  const std::string& message() const { return message_; }
  const std::optional<std::string>& specificHint() const { return specificHint_; }
  // The rate verdict, or null; include core/contract/rate.h to read it.
  const PostRateCheck* rateCheck() const { return rateCheck_.get(); }
  // The thrower's hint when given (even when empty), else the code's fixed hint.
  std::optional<std::string> hint() const;

  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const CoreError& other) const;

  static constexpr std::size_t kMaxMessageCharacters = 20000;

 private:
  static std::string bounded(std::string message);

  RpcErrorCode code_;
  std::string message_;
  std::optional<std::string> specificHint_;
  // Shared so that copying the error (as throwing does) stays cheap.
  std::shared_ptr<const PostRateCheck> rateCheck_;
};

// The host name of the product's web site, named in the peerRejected hint. A
// build setting; this is its default.
inline constexpr std::string_view kProductWebHost = "larkwell.app";

}  // namespace larkwell
