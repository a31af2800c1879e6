#include "core/contract/params.h"

#include <fmt/format.h>

#include "core/foundation/unicode.h"

namespace larkwell {

// A path names the caller's own keys (a dictionary's), and a description may
// quote the caller's value (an unknown enumeration string): both are clipped.
std::string paramsPath(const CodingPath& path) {
  std::string text = codingPathText(path);
  return text.empty() ? "params" : Unicode::clip(text);
}

std::string describeDecodeError(const DecodeError& error) {
  const std::string path = paramsPath(error.path());
  switch (error.kind()) {
    case DecodeErrorKind::typeMismatch:
      return fmt::format("{} should be {}. {}", path, error.expectedType(),
                         Unicode::clip(error.description()));
    case DecodeErrorKind::valueNotFound:
      return fmt::format("{} must not be null (expected {})", path, error.expectedType());
    case DecodeErrorKind::keyNotFound:
      return fmt::format("missing field {}", path);
    case DecodeErrorKind::dataCorrupted:
      return fmt::format("{}: {}", path, Unicode::clip(error.description()));
  }
  return Unicode::clip(error.what());
}

void throwInvalidParams(std::string_view method, std::string_view detail) {
  throw CoreError(RpcErrorCode::invalidParams,
                  fmt::format("Invalid params for {}: {}", Unicode::clip(method), detail));
}

}  // namespace larkwell
