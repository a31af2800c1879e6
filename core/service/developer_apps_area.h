#pragma once
// The developer-app area of the service: the facts of each network's official
// interface, the authorisations under way, and the product's own TikTok app.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/service_area.h"
#include "core/service/service_contract.h"

namespace larkwell {

// The details of the product's own TikTok app, as its server hands them out.
struct TikTokAppInfo {
  std::string clientKey;
  std::string redirectUri;
  std::vector<std::string> scopes;
  bool sandbox = false;
  LW_RECORD(TikTokAppInfo, clientKey, redirectUri, scopes, sandbox);
};

// Asks the server at the base address for the app's details.
using TikTokAppFetch = std::function<TikTokAppInfo(const std::string& server)>;

class DeveloperAppsArea final : public ServiceArea {
 public:
  DeveloperAppsArea(ServiceShared& shared, CoreService& service);
  ~DeveloperAppsArea();

  // The developer-app facts of the network's adapter in the attached engine;
  // none without engine, adapter or facts.
  std::optional<AdapterApiInfo> apiInfo(Network network);
  // The settings a developer-app connection starts from; none for a network
  // without an official interface.
  std::optional<AccountApi> defaultApi(const Account& account);
  // The default fetch: GET <server>/v1/tiktok/app within 20 seconds; a status
  // other than 200 is invalidState, transport and decoding errors pass.
  static TikTokAppInfo fetchTikTokAppOverHttp(const std::string& server);
  // Replaces the fetch (tests); an empty function restores the default.
  void setTikTokAppFetch(TikTokAppFetch fetch);
  // Where lines for the user go (standard error by default).
  void setServiceLog(std::function<void(const std::string&)> log);
  // The TikTok server: an https address in LW_TIKTOK_SERVER (announced once in
  // the log while in force), else the product server's base address, else none.
  std::optional<std::string> tiktokServer();
  // Whether the product's TikTok app answers now; never fails.
  bool tiktokLarkwellAppAvailable();
  // TikTok's creator information for the account (available false for other
  // networks). Tokens the engine refreshed go to the secret store and are not
  // part of the answer.
  EngineApiCreatorInfoResult tiktokCreatorInfo(const std::string& accountId);

  // ---- State the service's own operations keep ----

  // Pending developer-app authorisations by account id, and the newest flow
  // started for each account (kept after it ends, so a flow that a newer one
  // replaced can tell).
  struct ApiFlows {
    std::map<std::string, std::string> pending;
    std::map<std::string, std::string> latest;
  };
  Locked<ApiFlows> apiFlows_;
  Locked<TikTokAppFetch> tiktokFetch_;

  // ---- Used by the service's own operations only ----

  void serviceLog(const std::string& line);
  // Has the engine try the developer app's interface with the stored tokens,
  // keeps refreshed tokens and a new target token, and saves the check's outcome
  // and the identity it reports on the account. None, and nothing changed, when
  // the engine is not running or the credentials cannot be read.
  std::optional<Account> liveApiCheck(const Account& account, const AccountApi& api, Actor actor);

 private:
  Locked<std::function<void(const std::string&)>> serviceLog_;
  // The TikTok server override last announced, so it is announced once.
  Locked<std::optional<std::string>> announcedTikTokServer_;
};

}  // namespace larkwell
