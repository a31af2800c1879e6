#pragma once
// The parameter record of every method of the core interface, as the coder's
// table of that record. Whoever describes a method's parameters to the outside
// (the agent bridge's tool schemas) reads the record's fields from here, so the
// record stays the one description of what a method takes.

#include "core/contract/api_methods.h"
#include "core/foundation/json.h"

namespace larkwell {

// The coding table of the method's parameter record: the record the dispatcher
// decodes the method's parameters into.
const coding::TypeCodec& methodParamsCodec(CoreMethodName method);

}  // namespace larkwell
