#include "core/contract/params.h"

#include <fmt/format.h>

namespace larkwell {

std::string paramsPath(const CodingPath& path) {
  std::string text = codingPathText(path);
  return text.empty() ? "params" : text;
}

std::string describeDecodeError(const DecodeError& error) {
  const std::string path = paramsPath(error.path());
  switch (error.kind()) {
    case DecodeErrorKind::typeMismatch:
      return fmt::format("{} should be {}. {}", path, error.expectedType(), error.description());
    case DecodeErrorKind::valueNotFound:
      return fmt::format("{} must not be null (expected {})", path, error.expectedType());
    case DecodeErrorKind::keyNotFound:
      return fmt::format("missing field {}", path);
    case DecodeErrorKind::dataCorrupted:
      return fmt::format("{}: {}", path, error.description());
  }
  return error.what();
}

void throwInvalidParams(std::string_view method, std::string_view detail) {
  throw CoreError(RpcErrorCode::invalidParams,
                  fmt::format("Invalid params for {}: {}", method, detail));
}

}  // namespace larkwell
