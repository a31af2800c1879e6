#pragma once
// CoreDispatcher: the door through which agents reach the service. It turns one
// request of the core interface, a method's wire name and the JSON bytes of its
// parameters, into one CoreService call and the JSON bytes of the result.
//
// Every call runs the same frame, in this order:
// 1. Look the name up. A name that is none of the interface's methods and, when
//    the dispatcher serves agents, a method closed to agents are refused alike
//    (methodNotFound, "Unknown method <name>."), so an agent cannot tell a
//    closed method from a name that does not exist. Nothing else is looked at.
// 2. Parameters that the request did not carry are read as "{}".
// 3. The method's binding (method_bindings.h) decodes them into its parameter
//    record (invalidParams, "Invalid params for <name>: <detail>"), calls its
//    service operation, with the actor when the operation records who acted,
//    and encodes the result.
// A CoreError of the operation passes unchanged; so does any other error (the
// socket answers it as an internal error).
//
// A dispatcher serving agents also times each call on the service clock's
// monotonic reading and records it in the service's agent-call log, once, after
// the outcome is known: "ok", or the name and integer of the CoreError's code.
// Calls that end with any other error are not recorded.
//
// The dispatcher is a small immutable value; any number of threads may call it
// at once. Each call decodes and encodes with its own state.

#include <optional>
#include <string>
#include <string_view>

#include "core/contract/enums.h"

namespace larkwell {

class CoreService;

class CoreDispatcher {
 public:
  // Whom the dispatcher serves.
  enum class Exposure {
    agent,  // only the methods open to agents, acting as Actor::agent; calls are recorded
    all,    // every method, acting as Actor::user; nothing is recorded
  };

  // The service must outlive the dispatcher and all its copies.
  CoreDispatcher(CoreService& service, Exposure exposure)
      : service_(&service), exposure_(exposure) {}

  CoreService& service() const { return *service_; }
  Exposure exposure() const { return exposure_; }
  // The acting party the operations receive.
  Actor actor() const { return exposure_ == Exposure::agent ? Actor::agent : Actor::user; }

  // Runs one request. `params` is none when the request carried no parameters
  // (absent or null). Returns the result's JSON text or throws.
  std::string call(std::string_view method, std::optional<std::string_view> params) const;

  // Whether a call of the method waits on the engine, the network or the main
  // thread; false for a name that is none of the methods.
  static bool waits(std::string_view method);

 private:
  std::string dispatch(std::string_view method, std::string_view params) const;

  CoreService* service_;
  Exposure exposure_;
};

}  // namespace larkwell
