/*
 * Keeps one table pairing RPC error codes with their names and answers from it in three ways: the
 * codes as a list, a code from a number, and a name from a code. A new code has to be added to the
 * table to be known to all three.
 */
#include "core/contract/vocabulary.h"

#include <utility>

#include "core/foundation/no_destructor.h"

namespace larkwell {
namespace {

const std::vector<std::pair<RpcErrorCode, std::string_view>>& codeTable() {
  using Table = std::vector<std::pair<RpcErrorCode, std::string_view>>;
  static const NoDestructor<Table> table(Table{
      {RpcErrorCode::parseError, "parseError"},
      {RpcErrorCode::invalidRequest, "invalidRequest"},
      {RpcErrorCode::methodNotFound, "methodNotFound"},
      {RpcErrorCode::invalidParams, "invalidParams"},
      {RpcErrorCode::internalError, "internalError"},
      {RpcErrorCode::unauthorized, "unauthorized"},
      {RpcErrorCode::notFound, "notFound"},
      {RpcErrorCode::conflict, "conflict"},
      {RpcErrorCode::forbidden, "forbidden"},
      {RpcErrorCode::engineUnavailable, "engineUnavailable"},
      {RpcErrorCode::accountBusy, "accountBusy"},
      {RpcErrorCode::rateCapped, "rateCapped"},
      {RpcErrorCode::invalidState, "invalidState"},
      {RpcErrorCode::peerRejected, "peerRejected"},
  });
  return *table;
}

}  // namespace

const std::vector<RpcErrorCode>& allRpcErrorCodes() {
  // Built on the first call, in table order, then shared by reference.
  static const NoDestructor<std::vector<RpcErrorCode>> all([] {
    std::vector<RpcErrorCode> out;
    for (const auto& [code, name] : codeTable()) out.push_back(code);
    return out;
  }());
  return *all;
}

std::optional<RpcErrorCode> rpcErrorCodeFromInt(int64_t value) {
  // Compares as int64_t, so an unknown number is never cast to the enumeration.
  for (const auto& [code, name] : codeTable())
    if (static_cast<int64_t>(code) == value) return code;
  return std::nullopt;
}

std::string_view rpcErrorCodeName(RpcErrorCode code) {
  for (const auto& [c, name] : codeTable())
    if (c == code) return name;
  // A code outside the table takes this name, so the result is never empty.
  return "internalError";
}

}  // namespace larkwell
