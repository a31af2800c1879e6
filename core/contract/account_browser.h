#pragma once
// What the engine reports about browsers and browser sessions: the
// Chromium-family browsers it found or drives, and the answer of a session check.

#include <optional>
#include <string>

#include "core/contract/network.h"
#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(BrowserFamily, chrome, brave, edge, arc, chromium, custom);

// One browser the engine found or drives.
struct BrowserInfo {
  BrowserFamily family = BrowserFamily::chrome;
  std::string name;  // what the core shows as the engine's browser
  std::string path;
  std::optional<std::string> version;
  LW_RECORD(BrowserInfo, family, name, path, version);
};

// signedIn leads to connected; signedOut to not_connected with "Not signed in";
// needsYou to needs_you with the result's detail.
LW_ENUM(SessionState, signedIn, signedOut, needsYou);

// The result of "session.check".
struct SessionCheckResult {
  SessionState state = SessionState::signedOut;
  std::string detail;
  std::optional<ConnectionMethod> method;  // reported by the engine; not used by the core
  LW_RECORD(SessionCheckResult, state, detail, method);
};

// The coding tables of the records and enumerations above are built once, in
// account_coding.cpp.
LW_CODING_EXTERN(BrowserFamily, BrowserInfo, SessionState, SessionCheckResult);

}  // namespace larkwell
