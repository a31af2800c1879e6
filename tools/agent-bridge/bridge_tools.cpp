#include "tools/agent-bridge/bridge_tools.h"

#include <algorithm>

#include "core/contract/method_params.h"

namespace larkwell {

namespace {

using coding::CodecKind;
using coding::TypeCodec;

// `open` holds the records being described, so a record that contains itself
// ends in a plain object instead of an endless schema.
Json schemaOf(const TypeCodec& codec, std::vector<const TypeCodec*>& open) {
  switch (codec.kind) {
    case CodecKind::string:
      return {{"type", "string"}};
    case CodecKind::boolean:
      return {{"type", "boolean"}};
    case CodecKind::int64:
    case CodecKind::int32:
      return {{"type", "integer"}};
    case CodecKind::float64:
      return {{"type", "number"}};
    case CodecKind::timestamp:
      return {{"type", "string"}, {"format", "date-time"}};
    case CodecKind::bytes:
      return {{"type", "string"}, {"contentEncoding", "base64"}};
    case CodecKind::json:
      return Json::object();
    case CodecKind::enumeration: {
      Json wires = Json::array();
      for (size_t i = 0; i < codec.enumTable->size(); ++i)
        wires.push_back(codec.enumTable->wire(i));
      return {{"type", "string"}, {"enum", std::move(wires)}};
    }
    case CodecKind::optional:
      return schemaOf(*codec.element, open);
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
        properties[key] = schemaOf(*field.codec, open);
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
      if (row.agentExposed) out.push_back({agentToolName(row.wireName), row.method});
    return out;
  }();
  return tools;
}

std::optional<BridgeTool> bridgeTool(std::string_view name) {
  for (const auto& tool : bridgeTools())
    if (tool.name == name) return tool;
  return std::nullopt;
}

Json jsonSchema(const coding::TypeCodec& codec) {
  std::vector<const TypeCodec*> open;
  return schemaOf(codec, open);
}

const Json& toolsListResult() {
  static const Json result = [] {
    Json tools = Json::array();
    for (const auto& tool : bridgeTools()) {
      const auto wire = methodWireName(tool.method);
      tools.push_back({{"name", tool.name},
                       {"description", "Calls " + std::string(wire) + " in Larkwell."},
                       {"inputSchema", jsonSchema(methodParamsCodec(tool.method))}});
    }
    return Json{{"tools", std::move(tools)}};
  }();
  return result;
}

}  // namespace larkwell
