#pragma once
// The methods of the core interface: each with its wire name and whether agents
// may call it. The wire names are matched character for character.
//
// Every method is one line of core_methods.def; the name enum, kCoreMethods and
// the tables that add to each method (the parameter record, the dispatcher's
// call) are expanded from those lines, so they list the same methods in the same
// order, which followsCoreMethodOrder checks at compile time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkwell {

// One case per method, named as in core_methods.def.
enum class CoreMethodName : uint8_t {
#define LW_CORE_METHOD(name, wire, exposure, Params, form, lane) name,
#include "core/contract/core_methods.def"
};

// Who may call a method: agents (every dispatcher serves it) or appOnly (only
// a dispatcher serving every method reaches it).
enum class MethodExposure : uint8_t { agents, appOnly };

struct CoreMethodRow {
  CoreMethodName method;
  std::string_view wireName;
  bool agentExposed;  // false: only a dispatcher serving every method reaches it
};

inline constexpr std::array kCoreMethods = {
#define LW_CORE_METHOD(name, wire, exposure, Params, form, lane) \
  CoreMethodRow{CoreMethodName::name, wire, MethodExposure::exposure == MethodExposure::agents},
#include "core/contract/core_methods.def"
};

// True when a table of rows with a `method` member lists every method once, in
// the order of kCoreMethods.
template <class Row, std::size_t N>
constexpr bool followsCoreMethodOrder(const std::array<Row, N>& rows) {
  if (N != kCoreMethods.size()) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].method != kCoreMethods[i].method) return false;
  return true;
}
static_assert(followsCoreMethodOrder(kCoreMethods));

constexpr const CoreMethodRow& coreMethodRow(CoreMethodName method) {
  return kCoreMethods[static_cast<std::size_t>(method)];
}
constexpr std::string_view methodWireName(CoreMethodName method) {
  return coreMethodRow(method).wireName;
}
constexpr bool isAgentExposed(CoreMethodName method) {
  return coreMethodRow(method).agentExposed;
}

// The method whose wire name equals the text exactly (same letter case, no
// surrounding blanks), or none. One hash look-up in an index built on first use.
std::optional<CoreMethodName> coreMethodFromWire(std::string_view text);

// The name by which the agent-call log calls a method an agent tool: the text
// with every "." replaced by "_" and nothing else changed ("drafts.create" gives
// "drafts_create", "sendFeedback" stays "sendFeedback").
std::string agentToolName(std::string_view method);

// The name under which agents see and call a method's tool, and by which texts
// addressed to agents name it: the wire name in snake case, every "." replaced
// by "_" and every upper-case ASCII letter by "_" and its lower-case form
// ("accounts.requestSignIn" gives "accounts_request_sign_in").
std::string agentToolSnakeName(std::string_view method);

}  // namespace larkwell
