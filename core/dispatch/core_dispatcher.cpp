/*
 * Looks a wire name up, refuses it or hands the raw parameter text to the method's binding, and
 * for agents wraps that in timing and logging. Both exposures go through dispatch(); call()
 * differs only in what it does around it. Failures leave as exceptions, so the returned string is
 * a result.
 */
#include "core/dispatch/core_dispatcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "core/contract/api_methods.h"
#include "core/contract/core_error.h"
#include "core/dispatch/method_bindings.h"
#include "core/foundation/unicode.h"
#include "core/service/core_service.h"

namespace larkwell {
namespace {

constexpr std::string_view kNoParams = "{}";

// Whole milliseconds from `start` to now on the monotonic reading, truncated
// toward zero and never below zero.
int64_t millisecondsSince(const AppClock& clock, MonotonicTime start) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - start);
  return std::max<int64_t>(elapsed.count(), 0);
}

}  // namespace

std::string CoreDispatcher::call(std::string_view method,
                                 std::optional<std::string_view> params) const {
  const std::string_view bytes = params ? *params : kNoParams;
  if (exposure_ == Exposure::all) return dispatch(method, bytes);

  // The start is read before the lookup, so refused names are timed and logged too.
  const AppClock& clock = service_->clock();
  const MonotonicTime start = clock.monotonic();
  try {
    std::string result = dispatch(method, bytes);
    service_->recordAgentCall(method, "ok", millisecondsSince(clock, start), std::nullopt);
    return result;
  } catch (const CoreError& error) {
    // The log gets the case name and integer, not the message.
    service_->recordAgentCall(method, std::string(rpcErrorCodeName(error.code())),
                              millisecondsSince(clock, start), rpcErrorCodeValue(error.code()));
    // A bare throw passes on the same exception object, so its hint and rate check survive.
    throw;
  }
}

std::string CoreDispatcher::dispatch(std::string_view method, std::string_view params) const {
  // The lookup takes the whole name; clipping shortens only the quoted text.
  const std::optional<CoreMethodName> name = coreMethodFromWire(method);
  // A closed method answers an agent exactly as a name that does not exist.
  if (!name || (exposure_ == Exposure::agent && !isAgentExposed(*name)))
    throw CoreError(RpcErrorCode::methodNotFound,
                    fmt::format("Unknown method {}.", Unicode::clip(method)));
  return methodBinding(*name).arm(ArmCall{*service_, actor(), method, params});
}

bool CoreDispatcher::waits(std::string_view method) {
  const std::optional<CoreMethodName> name = coreMethodFromWire(method);
  return name && methodBinding(*name).waits;
}

}  // namespace larkwell
