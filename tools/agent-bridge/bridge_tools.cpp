#include "tools/agent-bridge/bridge_tools.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <unordered_map>

#include "core/contract/fixture_network.h"
#include "core/contract/method_descriptions.h"
#include "core/contract/method_params.h"
#include "core/contract/network.h"
#include "core/contract/plan.h"

namespace larkwell {

// Dates are spelled out by month length; 29 February only in leap years (every
// fourth year, but of the centuries only every fourth).
const char* const kTimestampPattern =
    "^(?:[0-9]{4}-(?:0[1-9]|1[0-2])-(?:0[1-9]|1[0-9]|2[0-8])"
    "|[0-9]{4}-(?:0[13-9]|1[0-2])-(?:29|30)"
    "|[0-9]{4}-(?:0[13578]|1[02])-31"
    "|(?:[0-9]{2}(?:0[48]|[2468][048]|[13579][26])|(?:[02468][048]|[13579][26])00)-02-29)"
    "T(?:[01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9](?:\\.[0-9]{1,9})?Z$";

namespace {

using coding::CodecKind;
using coding::TypeCodec;

// The schema that also takes null, which the coder reads as an absent value.
Json nullable(Json schema) {
  if (schema.empty()) return schema;  // takes anything already
  if (const auto type = schema.find("type"); type != schema.end())
    *type = Json::array({*type, "null"});
  if (const auto values = schema.find("enum"); values != schema.end()) values->push_back(nullptr);
  return schema;
}

// A field whose type holds more values than the core takes there: the codec
// whose values the schema names in its place, or null. A plan is made for the
// networks a user can name; the server-only ones are refused.
const TypeCodec* narrowedField(const TypeCodec& record, std::string_view key) {
  if (key == "network" &&
      (&record == &coding::codecOf<PlanCadence>() || &record == &coding::codecOf<PlanItemInput>()))
    return &coding::codecOf<PublicNetwork>();
  return nullptr;
}

// `open` holds the records being described, so a record that contains itself
// ends in a plain object instead of an endless schema.
Json schemaOf(const TypeCodec& codec, std::vector<const TypeCodec*>& open) {
  switch (codec.kind) {
    case CodecKind::string:
      return {{"type", "string"}};
    case CodecKind::boolean:
      return {{"type", "boolean"}};
    case CodecKind::int64:
      // The whole 64-bit range, past what an agent's JSON numbers hold exactly.
      return {{"type", "integer"}};
    case CodecKind::int32:
      return {{"type", "integer"},
              {"minimum", std::numeric_limits<int32_t>::min()},
              {"maximum", std::numeric_limits<int32_t>::max()}};
    case CodecKind::float64:
      return {{"type", "number"}};
    case CodecKind::timestamp:
      return {{"type", "string"}, {"pattern", kTimestampPattern}};
    case CodecKind::bytes:
      return {{"type", "string"}, {"contentEncoding", "base64"}};
    case CodecKind::json:
      return Json::object();
    case CodecKind::enumeration: {
      // The fixture network is refused wherever it is named unless the
      // application takes it.
      const bool withoutFixture =
          !kApplicationAllowsFixture &&
          (&codec == &coding::codecOf<PublicNetwork>() || &codec == &coding::codecOf<Network>());
      Json wires = Json::array();
      for (size_t i = 0; i < codec.enumTable->size(); ++i)
        if (!withoutFixture || codec.enumTable->wire(i) != "fixture")
          wires.push_back(codec.enumTable->wire(i));
      return {{"type", "string"}, {"enum", std::move(wires)}};
    }
    case CodecKind::optional:
      return nullable(schemaOf(*codec.element, open));
    case CodecKind::list:
      return {{"type", "array"}, {"items", schemaOf(*codec.element, open)}};
    case CodecKind::dictionary:
      return {{"type", "object"}, {"additionalProperties", schemaOf(*codec.element, open)}};
    case CodecKind::record: {
      Json out = {{"type", "object"}};
      if (codec.fields.empty() || std::find(open.begin(), open.end(), &codec) != open.end())
        return out;
      open.push_back(&codec);
      Json properties = Json::object();
      Json required = Json::array();
      for (const auto& field : codec.fields) {
        const std::string key(field.key);
        const TypeCodec* narrowed = narrowedField(codec, field.key);
        properties[key] = schemaOf(narrowed ? *narrowed : *field.codec, open);
        if (!field.description.empty()) properties[key]["description"] = field.description;
        if (field.codec->kind != CodecKind::optional) required.push_back(key);
      }
      open.pop_back();
      out["properties"] = std::move(properties);
      if (!required.empty()) out["required"] = std::move(required);
      return out;
    }
  }
  return Json::object();
}

}  // namespace

const std::vector<BridgeTool>& bridgeTools() {
  static const std::vector<BridgeTool> tools = [] {
    std::vector<BridgeTool> out;
    for (const auto& row : kCoreMethods)
      if (row.agentExposed) out.push_back({agentToolSnakeName(row.wireName), row.method});
    return out;
  }();
  return tools;
}

std::optional<BridgeTool> bridgeTool(std::string_view name) {
  // Both spellings of every tool; the earlier one equals the listed one for
  // methods without inner capitals.
  static const std::unordered_map<std::string, BridgeTool> byName = [] {
    std::unordered_map<std::string, BridgeTool> out;
    for (const auto& tool : bridgeTools()) {
      out.emplace(tool.name, tool);
      out.emplace(agentToolName(methodWireName(tool.method)), tool);
    }
    return out;
  }();
  if (const auto it = byName.find(std::string(name)); it != byName.end()) return it->second;
  return std::nullopt;
}

void PrintTo(const BridgeTool& tool, std::ostream* out) {
  *out << "BridgeTool{" << tool.name << " for " << methodWireName(tool.method) << "}";
}

Json jsonSchema(const coding::TypeCodec& codec) {
  std::vector<const TypeCodec*> open;
  return schemaOf(codec, open);
}

const Json& toolsListResult() {
  static const Json result = [] {
    Json tools = Json::array();
    for (const auto& tool : bridgeTools()) {
      tools.push_back({{"name", tool.name},
                       {"description", methodDescription(tool.method)},
                       {"inputSchema", jsonSchema(methodParamsCodec(tool.method))}});
    }
    return Json{{"tools", std::move(tools)}};
  }();
  return result;
}

}  // namespace larkwell
