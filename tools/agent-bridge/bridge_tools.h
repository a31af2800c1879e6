#pragma once
// The tools the agent bridge offers an agent: one per method of the core that
// is open to agents, named by the method's wire name in snake case with "_" for
// "." ("drafts.create" is "drafts_create", "accounts.requestSignIn" is
// "accounts_request_sign_in"), the name the core's own texts give agents. A call
// by the earlier spelling, with only the dots replaced ("accounts_requestSignIn"),
// still reaches its tool. The input schema is derived from the method's
// parameter record; the record's fields and their notes are the one description
// of what a tool takes, the method's description (core/contract) says what it
// does, and nothing here is written per method.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/api_methods.h"
#include "core/foundation/json.h"

namespace larkwell {

struct BridgeTool {
  std::string name;  // "accounts_request_sign_in"
  CoreMethodName method;
  bool operator==(const BridgeTool&) const = default;
};

// Shows a tool by its name and method (GoogleTest finds it when a check fails).
void PrintTo(const BridgeTool& tool, std::ostream* out);

// The tools, in the order of the method table.
const std::vector<BridgeTool>& bridgeTools();
// The tool called by that name, listed or earlier spelling, or none (a method
// closed to agents has no tool).
std::optional<BridgeTool> bridgeTool(std::string_view name);

// The pattern of the time text the coder reads: "2026-11-24T09:30:00.000Z" in
// UTC, a real calendar date, a fraction of 1 to 9 digits or none, upper-case
// "T" and "Z", no offsets.
extern const char* const kTimestampPattern;

// The JSON Schema of exactly the values the coder reads as the type of `codec`:
// records as objects whose fields without std::optional are required, optional
// values also as null (read as absent), enumerations as their wire strings,
// lists as arrays, dictionaries as objects of one value type, times as text
// matching kTimestampPattern. Keys a record does not declare are ignored by the
// coder, so the schema allows them. A field with a note carries it as its
// "description".
Json jsonSchema(const coding::TypeCodec& codec);

// The "tools/list" result: every tool with its name, description and input
// schema. Built once.
const Json& toolsListResult();

}  // namespace larkwell
