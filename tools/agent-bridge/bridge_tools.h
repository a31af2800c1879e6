#pragma once
// The tools the agent bridge offers an agent: one per method of the core that
// is open to agents, named with underscores in place of the dots
// ("drafts.create" is the tool "drafts_create"), its input schema derived from
// the method's parameter record. The record's fields are the one description
// of what a tool takes; nothing here is written per method.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/api_methods.h"
#include "core/foundation/json.h"

namespace larkwell {

struct BridgeTool {
  std::string name;  // "drafts_create"
  CoreMethodName method;
};

// The tools, in the order of the method table.
const std::vector<BridgeTool>& bridgeTools();
// The tool of that name, or none (a method closed to agents has no tool).
std::optional<BridgeTool> bridgeTool(std::string_view name);

// The JSON Schema of values the coder reads as the type of `codec`: records as
// objects whose fields without std::optional are required, enumerations as
// their wire strings, lists as arrays, dictionaries as objects of one value
// type, times as date-time text. Keys a record does not declare are ignored by
// the coder, so the schema allows them.
Json jsonSchema(const coding::TypeCodec& codec);

// The "tools/list" result: every tool with its name, description and input
// schema. Built once.
const Json& toolsListResult();

}  // namespace larkwell
