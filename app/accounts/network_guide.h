#pragma once
// NetworkGuide: what the connection guide tells a person about one network
// before an account is added: what they need, how scheduled posts go out,
// what the application will and will not do there. Fixed English texts, built
// fresh on every call, plus the two small rules the picker, the guide and the
// developer-app section share. Pure; no display.

#include <string>
#include <vector>

#include "core/contract/enums.h"

namespace larkwell {

struct NetworkGuide {
  Network network = Network::x;
  std::vector<std::string> needs;  // "Before you start"
  std::string scheduling;          // "How posting works here"
  std::vector<std::string> will;   // network-specific "It will" items
  std::vector<std::string> wont;   // network-specific "It will not" items
  bool operator==(const NetworkGuide&) const = default;

  // Shown after every network's own items.
  static const std::vector<std::string>& alwaysWill();
  static const std::vector<std::string>& alwaysWont();

  // Any network's guide; TikTok's as without the product's own app; the
  // server-only networks get the unsupported guide.
  static NetworkGuide of(Network network);
  // TikTok's guide; `larkwellApp` says whether the product's own TikTok app
  // can be connected through.
  static NetworkGuide tiktok(bool larkwellApp);
  // The settings path at which a TikTok account is connected, the handle
  // inserted as given.
  static std::string tiktokConnectStep(const std::string& handle, bool larkwellApp);
  // TikTok and Facebook publish through a developer app (or, for TikTok, the
  // product's app); their browser sign-in is optional.
  static bool postsViaDeveloperApp(Network network);
};

}  // namespace larkwell
