#pragma once
// The JSON-RPC 2.0 envelope shared by every channel that speaks it (the engine's
// pipes, the agent socket): building requests, notifications, results and error
// replies, and reading the members of a received message.
//
// Messages are written compact with their keys sorted, from parts that are
// already JSON text (a record encoded by the coder, a result passed through), so
// no tree is built around them. Channels differ only in how they write "/":
// as is (the engine's lines) or escaped as "\/" (the agent socket's replies).
// A message text carries no line feed; the channel frames it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/json.h"

namespace larkwell::JsonRpc {

inline constexpr std::string_view kVersion = "2.0";

struct WriteStyle {
  // Writes every "/" inside strings as "\/".
  bool escapeSlashes = false;
};

// {"id":…,"jsonrpc":"2.0","method":…,"params":…}. `paramsJson` is JSON text; when
// empty the message has no "params".
std::string request(const Json& id, std::string_view method, std::string_view paramsJson,
                    WriteStyle style = {});
// {"jsonrpc":"2.0","method":…,"params":…}: a request without "id".
std::string notification(std::string_view method, std::string_view paramsJson,
                         WriteStyle style = {});
// {"id":…,"jsonrpc":"2.0","result":…}. `resultJson` is JSON text.
std::string success(const Json& id, std::string_view resultJson, WriteStyle style = {});

// The "error" member of an error reply.
struct ErrorObject {
  int64_t code = 0;
  std::string message;
  // Written as "data" only when present.
  std::optional<Json> data;
};
// {"error":{"code":…,"data":…,"message":…},"id":…,"jsonrpc":"2.0"}
std::string failure(const Json& id, const ErrorObject& error, WriteStyle style = {});

// The "error" member of a received reply, as far as it could be read.
struct ReceivedError {
  std::optional<int64_t> code;         // a number that fits a 64-bit integer
  std::optional<std::string> message;  // a string
};

// A received message: one JSON object, read member by member. What it is
// (request, notification or reply) and what counts as valid is the channel's
// decision; these readers only say what the members hold.
class Received {
 public:
  // None when the text is not JSON, nests deeper than JSONCoding::kMaxDepth, or
  // its top-level value is not an object.
  static std::optional<Received> parse(std::string_view text);
  // As parse, for a channel that answers even a message nested too deep: the
  // members of the top-level object that nest too deep are left out and named by
  // deepMembers(), so the rest (its id, say) can still be read.
  static std::optional<Received> parseLeavingOutDeepMembers(std::string_view text);

  const Json& object() const { return message_; }
  // "jsonrpc" is the string "2.0".
  bool isVersion2() const;
  // "method" when it is a string.
  const std::string* method() const;
  // Whether the key "id" is present (its value may be null).
  bool hasId() const;
  // The value of "id"; null when absent.
  Json id() const;
  // "id" as a whole number: an integer, or a number with no fraction that fits.
  std::optional<int64_t> integerId() const;
  // "params" when present and not null.
  const Json* params() const;
  // "result" when present (null included).
  const Json* result() const;
  // "error" when it is an object.
  std::optional<ReceivedError> error() const;
  // The keys of the members left out for nesting too deep, in text order.
  const std::vector<std::string>& deepMembers() const { return deepMembers_; }

 private:
  explicit Received(Json message, std::vector<std::string> deepMembers = {})
      : message_(std::move(message)), deepMembers_(std::move(deepMembers)) {}
  const Json* member(const char* key) const;
  Json message_;
  std::vector<std::string> deepMembers_;
};

}  // namespace larkwell::JsonRpc
