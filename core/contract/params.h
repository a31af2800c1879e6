#pragma once
// Decoding a method's parameter bytes into its parameter record, with error texts
// that name the method, the place of the problem and what is wrong there, so an
// agent can correct its call.

#include <new>
#include <string>
#include <string_view>

#include "core/contract/core_error.h"
#include "core/foundation/json.h"

namespace larkwell {

// The detail text of a decoding error: "missing field targets.[1].accountId",
// "accountId should be String. …", "accountId must not be null (expected String)",
// "from: Expected an ISO 8601 …". The top level is named "params".
std::string describeDecodeError(const DecodeError& error);

// "targets.[0].network", or "params" for the top level.
std::string paramsPath(const CodingPath& path);

[[noreturn]] void throwInvalidParams(std::string_view method, std::string_view detail);

// Decodes the bytes as P; any failure but running out of memory becomes
// CoreError(invalidParams, "Invalid params for {method}: {detail}").
template <class P>
P decodeParams(std::string_view bytes, std::string_view method) {
  try {
    return JSONCoding::decode<P>(bytes);
  } catch (const DecodeError& e) {
    throwInvalidParams(method, describeDecodeError(e));
  } catch (const CoreError& e) {
    throwInvalidParams(method, e.message());
  } catch (const std::bad_alloc&) {
    // Out of memory says nothing about the params; the caller answers it.
    throw;
  } catch (const std::exception& e) {
    throwInvalidParams(method, e.what());
  }
}

}  // namespace larkwell
