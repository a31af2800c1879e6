#pragma once
// The route vocabulary: which networks a user may name or reach through a
// developer app, by which method the engine reaches a network, how mature that
// route is, which operations it performs, and what each route can do for a
// network (declared by an adapter) and for an account (shown to the user).
//
// `Network` itself is declared with the shared enumerations (enums.h).

#include <optional>
#include <string>
#include <vector>

#include "core/contract/enums.h"
#include "core/foundation/json.h"

namespace larkwell {

// The networks a user can name as places where the product is marketed. Wire
// values are those of the same `Network` cases; there is no server-only case.
LW_ENUM(PublicNetwork, x, instagram, threads, tiktok, facebook, fixture);

// The networks that have an official-interface path. Note the order: facebook
// comes before tiktok here, the reverse of `Network`; nothing on the wire
// depends on it. There is no fixture case.
LW_ENUM(ApiNetwork, x, instagram, threads, facebook, tiktok, youtube, bluesky, nostr, discord,
        devto);

// The route by which the engine performs an operation for an account. inPage
// and webUi are the browser-profile route; officialApi is the developer-app
// route.
LW_ENUM(ConnectionMethod, inPage, webUi, officialApi);

// Maturity of a network, an adapter or one method.
LW_ENUM(Stability, stable, experimental);

// An operation that a route offers or implements. `delete_` carries a trailing
// underscore only because `delete` is a C++ keyword.
enum class AdapterOperation {
  sessionCheck,
  readLatest,
  readAccount,
  publish,
  nativeSchedule,
  delete_
};
LW_ENUM_STRINGS(AdapterOperation, "session_check", "read_latest", "read_account", "publish",
                "native_schedule", "delete");

// What one route can do for one network, as an adapter (or the built-in
// catalogue) declares it. All four keys are required.
struct MethodCapability {
  ConnectionMethod method = ConnectionMethod::inPage;
  Stability stability = Stability::experimental;
  std::vector<AdapterOperation> operations;   // the full plan
  std::vector<AdapterOperation> implemented;  // what works now; a subset of operations
  LW_RECORD(MethodCapability, method, stability, operations, implemented);
};

// The state of one route for one account, as account lists, settings and
// agents show it.
struct MethodState {
  ConnectionMethod method = ConnectionMethod::inPage;
  Stability stability = Stability::experimental;
  bool available = false;  // at least one operation is implemented
  std::vector<AdapterOperation> operations;
  std::optional<std::vector<AdapterOperation>> implemented;  // the core always fills it
  std::optional<std::string> note;
  LW_RECORD(MethodState, method, stability, available, operations, implemented, note);
};

// Conversions by wire string; a case with no counterpart gives none.
std::optional<ApiNetwork> apiNetworkFor(Network network);
Network networkFor(ApiNetwork network);
std::optional<PublicNetwork> publicNetworkFor(Network network);
Network networkFor(PublicNetwork network);

namespace MethodStates {

inline constexpr std::string_view kComingSoon = "Coming soon";
inline constexpr std::string_view kTikTokApiNote =
    "TikTok's API (Settings > Accounts > TikTok connection)";
inline constexpr std::string_view kDeveloperAppNote =
    "Your own developer app (Settings > Accounts > Developer app)";
inline constexpr std::string_view kSignInOnlyNote =
    "Sign-in only for now; posting through the website comes in an update";

// The note shown beside a route of an account on `network`, or none. In order:
// "Coming soon" when nothing is implemented; the developer-app note for the
// official interface; the sign-in-only note when the one implemented operation
// is the session check.
std::optional<std::string> note(Network network, const MethodCapability& capability);

// The state an account on `network` shows for one capability.
MethodState stateFor(Network network, const MethodCapability& capability);

// One state per capability, in the capabilities' order.
std::vector<MethodState> statesFor(Network network,
                                   const std::vector<MethodCapability>& capabilities);

}  // namespace MethodStates

// The coding tables of the records and enumerations above are built once, in
// network_coding.cpp.
LW_CODING_EXTERN(PublicNetwork, ApiNetwork, ConnectionMethod, Stability, AdapterOperation,
                 MethodCapability, MethodState);

}  // namespace larkwell
