#pragma once
// The bindings of the core interface: one row per method, in the order of the
// method table (kCoreMethods), expanded from the method's line in
// core_methods.def: its parameter record, the form of its service call and the
// CoreService operation of its name. A row's arm does the whole run from
// parameter bytes to result bytes: decode the record (the error names the
// method and the failing field), make the one call, encode the result with the
// shared coder.

#include <array>
#include <string>
#include <string_view>

#include "core/contract/api_methods.h"
#include "core/contract/enums.h"

namespace larkwell {

class CoreService;

// What an arm receives from the dispatcher's frame.
struct ArmCall {
  CoreService& service;
  Actor actor;
  std::string_view method;  // as received; named in decoding errors
  std::string_view params;  // JSON bytes; "{}" when the request carried none
};

// The call forms, as core_methods.def describes them.
enum class CallForm { bare, field, plain, withActor, notBuilt };

struct MethodBinding {
  CoreMethodName method;
  CallForm form;
  // The operation waits on the engine, the network or the main thread, so its
  // call runs on the dispatch pool's waiting lane.
  bool waits;
  std::string (*arm)(const ArmCall& call);
};

// Every binding, in the order of kCoreMethods.
const std::array<MethodBinding, kCoreMethods.size()>& methodBindings();

inline const MethodBinding& methodBinding(CoreMethodName method) {
  return methodBindings()[static_cast<std::size_t>(method)];
}

}  // namespace larkwell
