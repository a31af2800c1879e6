#pragma once
// The rules of an account's developer-app section and of the developer-app
// usage list: which rows show, their labels, the callback address, prices
// (always with a "." decimal point, whatever the locale), the connection
// button, and the usage counters' labels, values and colour. Plain functions,
// free of any display.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/accounts/account_rules.h"
#include "core/contract/account.h"
#include "core/contract/developer_app_usage.h"
#include "core/contract/network_adapter.h"

namespace larkwell::DevApp {

// The callback addresses' fixed parts.
inline constexpr const char* kLoopbackBase = "http://127.0.0.1:53682/oauth/";
inline constexpr const char* kLocalhostBase = "https://localhost:53682/oauth/";

// Whether the section shows the product's TikTok app rows rather than the
// own-app rows. `ownAppChosen`: the person picked "My own TikTok developer
// app" in this section; it holds until an identifier is stored, so the
// own-app rows stay reachable while the product's app is available.
bool tiktokLarkwellApp(const Account& account, bool larkwellAppAvailable, bool ownAppChosen);
bool showModePicker(const Account& account, bool larkwellAppAvailable);
std::string sectionTitle(Network network);
std::string footerText(Network network, bool tiktokApp);

bool secretNeeded(const Account& account, const std::optional<AdapterApiInfo>& info);
bool showSecretField(const Account& account, const std::optional<AdapterApiInfo>& info);
std::string redirect(const Account& account, const std::optional<AdapterApiInfo>& info);
// "$0.010 a post, $0.20 with a link"; empty without a price.
std::string priceTitle(const std::optional<AdapterApiInfo>& info);
// "$0.010, $0.20 with a link"; empty without a price.
std::string priceRow(const std::optional<AdapterApiInfo>& info);
std::string priceMessage(Network network);
std::optional<std::string> verification(Network network);
std::string idLabel(const Account& account);
std::string secretLabel(const Account& account);
std::string secretPlaceholder(const Account& account);
// Whether "Save" shows: the identifier differs from the stored one, or a
// secret was typed.
bool saveVisible(const Account& account, const std::string& clientId,
                 const std::string& clientSecret);
// The identifier field's text when the section appears.
std::string initialClientId(const Account& account);
// The caption under the OAuth 1.0a / 2.0 picker, and under the Instagram /
// Facebook Login picker.
std::string oauthCaption(const Account& account);
std::string loginCaption(const Account& account);
// The failure line of the last check, if it failed.
std::optional<std::string> failureLine(const Account& account);

// The Page (or Instagram account) picker; none when it does not show.
struct PageRow {
  std::string title;
  std::optional<std::string> placeholder;  // while no target is chosen
  std::vector<ApiPage> pages;
  bool operator==(const PageRow&) const = default;
};
std::optional<PageRow> pageRow(const Account& account);

// The connection rows' primary button.
std::string connectTitle(const Account& account, bool tiktokApp);
bool connectEnabled(const Account& account, bool tiktokApp, bool engineRunning);

// ---- Usage ----

// The label of a counter, with " @handle" for the kinds counted per account
// when the account is known.
std::string counterLabel(
    const DeveloperAppCounter& counter,
    const std::function<std::optional<std::string>(const std::string&)>& handle);
// "12 of 50 in 24 h, read " followed by `readAt`; a number that is not finite
// or out of range shows "–".
std::string counterValue(const DeveloperAppCounter& counter, const std::string& readAt);
// Whether the value shows in the approval colour: used at least 0.8 of limit.
bool counterWarns(const DeveloperAppCounter& counter);
std::string accountsText(const DeveloperAppUsage& usage);
std::string postsText(const DeveloperAppUsage& usage);

}  // namespace larkwell::DevApp
