/*
 * Settles what a thrown error carries and how two errors compare. Construction passes the message
 * through a length bound but keeps the thrower's hint as given; the fixed hint of the code is
 * looked up only when hint() is asked and no specific one exists. The rate verdict is optional and
 * sits behind a pointer, and the code that builds or compares it is here because it needs the
 * complete PostRateCheck type from rate.h.
 */
#include "core/contract/core_error.h"

#include <fmt/format.h>

#include "core/contract/rate.h"
#include "core/foundation/unicode.h"

namespace larkwell {

CoreError::CoreError(RpcErrorCode code, std::string message, std::optional<std::string> hint,
                     PostRateCheck rateCheck)
    : code_(code),
      message_(bounded(std::move(message))),
      specificHint_(std::move(hint)),
      rateCheck_(std::make_shared<const PostRateCheck>(std::move(rateCheck))) {}

bool CoreError::operator==(const CoreError& other) const {
  if (code_ != other.code_ || message_ != other.message_ || specificHint_ != other.specificHint_)
    return false;
  // Two errors without a verdict match, and one with and one without do not. Past this line both
  // pointers are set, so verdicts are compared by value and separately built errors can be equal.
  if (!rateCheck_ || !other.rateCheck_) return !rateCheck_ && !other.rateCheck_;
  return *rateCheck_ == *other.rateCheck_;
}

CoreError CoreError::notFound(std::string_view kind, std::string_view id) {
  return CoreError(RpcErrorCode::notFound,
                   fmt::format("{} {} was not found.", kind, Unicode::clip(id)));
}

std::string CoreError::bounded(std::string message) {
  // Only a message past the byte bound can be past the character bound.
  if (message.size() <= kMaxMessageCharacters) return message;
  // The test above counts bytes, while this limit counts characters: 15,000 two-byte characters
  // make 30,000 bytes and reach this call although they are within the limit.
  return Unicode::clip(message, kMaxMessageCharacters);
}

std::optional<std::string> CoreError::hintFor(RpcErrorCode code) {
  switch (code) {
    case RpcErrorCode::unauthorized:
      return "The connection is not authenticated. Restart the MCP server from your agent.";
    case RpcErrorCode::notFound:
      return "The object does not exist. List the objects first and use an id from the result.";
    case RpcErrorCode::conflict:
      return "The object changed since you read it. Read it again and retry with the new "
             "revision.";
    case RpcErrorCode::forbidden:
      return "Only the user can do this, in the Larkwell app.";
    case RpcErrorCode::engineUnavailable:
      return "The browser engine is not running. Ask the user to open Larkwell.";
    case RpcErrorCode::accountBusy:
      return "Another operation is running on this account. Try again in a minute.";
    case RpcErrorCode::rateCapped:
      return "The account reached its rate cap. Try again later.";
    case RpcErrorCode::invalidState:
      return "The object is not in a state that allows this action.";
    case RpcErrorCode::peerRejected:
      return fmt::format(
          "This program is not a correctly signed part of Larkwell. Ask the user to reinstall "
          "the app from {}.",
          kProductWebHost);
    // A code added to the enumeration lands here and has no fixed hint until it gets its own case.
    default:
      return std::nullopt;
  }
}

std::optional<std::string> CoreError::hint() const {
  if (specificHint_) return specificHint_;
  return hintFor(code_);
}

}  // namespace larkwell
