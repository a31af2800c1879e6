/*
 * Decides what the developer-app section and the usage list show, from an account's stored
 * settings, the adapter's facts and a few flags. The functions keep no state, so the same input
 * gives the same answer. Stored settings are optional at each level, and each function picks its
 * own fallback when they are absent. tiktokLarkwellApp chooses between the product's app and the
 * person's own one; footerText, connectTitle and connectEnabled take such a choice as a flag. The
 * usage half turns raw counters into labels, rounded values and a warning.
 */
#include "app/accounts/developer_app_rules.h"

#include <fmt/format.h>

#include <cmath>

#include "app/accounts/network_guide.h"
#include "core/rules/network_catalog.h"

namespace larkwell::DevApp {

namespace {

// None both for an account without developer-app settings and for one whose sign-in type is not
// set; comparing either with a kind gives false, so callers need no separate check.
std::optional<ApiAuthKind> storedAuth(const Account& account) {
  return account.api ? account.api->auth : std::nullopt;
}

bool hasClientId(const Account& account) {
  return account.api && account.api->clientId;
}

}  // namespace

bool tiktokLarkwellApp(const Account& account, bool larkwellAppAvailable, bool ownAppChosen) {
  if (account.network != Network::tiktok) return false;
  // An account already connected through a broker stays on the product's rows, even if the app is
  // now unavailable or the own app was picked.
  if (account.api && account.api->broker) return true;
  // A stored identifier counts as the person's own app, so it rules out the product's app without
  // ownAppChosen.
  return larkwellAppAvailable && !ownAppChosen && !hasClientId(account);
}

bool showModePicker(const Account& account, bool larkwellAppAvailable) {
  // The picker also shows for a brokered account while the product's app is unavailable, so that
  // the person can still switch to their own app.
  return account.network == Network::tiktok &&
         (larkwellAppAvailable || (account.api && account.api->broker));
}

std::string sectionTitle(Network network) {
  return network == Network::tiktok ? "TikTok connection" : "Developer app";
}

std::string footerText(Network network, bool tiktokApp) {
  // The flag goes before the network, because the texts below speak of the person's own app and
  // its secret, which do not apply to the product's app.
  if (tiktokApp)
    return "TikTok shows Larkwell's name on its approval page. You can disconnect here or in "
           "TikTok's settings at any time.";
  if (NetworkGuide::postsViaDeveloperApp(network))
    return "Posting to " + NetworkCatalog::displayName(network) +
           " works through your own developer app today; the browser sign-in is not needed for "
           "it. The app and its secret stay in this computer's keyring; your agent can guide you "
           "step by step and check each one.";
  return "Use this only when the browser sign-in cannot be used for this account. The app and "
         "its secret stay in this computer's keyring; your agent can guide you step by step and "
         "check each one.";
}

// The stored sign-in type decides first, then the adapter's facts, then a default by network.
// OAuth 1.0a needs a secret even where the facts say none is required. Without facts, Facebook
// needs one and X does not.
bool secretNeeded(const Account& account, const std::optional<AdapterApiInfo>& info) {
  if (storedAuth(account) == ApiAuthKind::oauth1) return true;
  if (info) return info->secretRequired;
  return account.network != Network::x;
}

bool showSecretField(const Account& account, const std::optional<AdapterApiInfo>& info) {
  // X shows the field even when the secret is optional, since confidential apps have one and
  // others leave it empty.
  return secretNeeded(account, info) || account.network == Network::x;
}

std::string redirect(const Account& account, const std::optional<AdapterApiInfo>& info) {
  // A stored address wins unchanged, since the callback must match what is registered with the
  // network.
  if (account.api) return account.api->redirectUri;
  const bool loopback = !info || info->loopbackRedirect;
  return std::string(loopback ? kLoopbackBase : kLocalhostBase) + wireString(account.network) +
         "/callback";
}

std::string priceTitle(const std::optional<AdapterApiInfo>& info) {
  if (!info || !info->price) return {};
  // fmt ignores the locale unless the format asks for it with "L", which keeps the decimal point.
  // Three decimals for the plain price keep fractions of a cent visible: 0.01 gives "$0.010".
  return fmt::format("${:.3f} a post, ${:.2f} with a link", info->price->usdPerPost,
                     info->price->usdPerPostWithLink);
}

std::string priceRow(const std::optional<AdapterApiInfo>& info) {
  if (!info || !info->price) return {};
  return fmt::format("${:.3f}, ${:.2f} with a link", info->price->usdPerPost,
                     info->price->usdPerPostWithLink);
}

std::string priceMessage(Network network) {
  return NetworkCatalog::displayName(network) +
         " bills your own developer account for every post made through its API. Each post still "
         "needs your approval here.";
}

std::optional<std::string> verification(Network network) {
  switch (network) {
    case Network::instagram:
      return "Experimental. Images go to a private address of Larkwell's server for a few minutes "
             "so " +
             NetworkCatalog::displayName(network) + " can fetch them, then they are deleted.";
    case Network::threads:
      return "Experimental. Checked with Threads: connecting, reading your posts, text posts and "
             "deleting them. Images go to a private address of Larkwell's server for a few "
             "minutes so Threads can fetch them, then they are deleted.";
    case Network::tiktok:
      return "Experimental. Checked with TikTok: connecting, reading your videos and sending a "
             "video to your inbox. Register the callback below under Login Kit > Desktop. Videos "
             "go to your TikTok inbox; you finish each post in the TikTok app. TikTok keeps posts "
             "from an app it has not audited private.";
    case Network::facebook:
      return "Experimental. Checked with Facebook: connecting with the callback below in Facebook "
             "Login for Business, picking the Page, reading its posts, text and photo posts, and "
             "deleting them.";
    // X lands here too; what has been checked with it depends on the sign-in type, so oauthCaption
    // tells it.
    default:
      return std::nullopt;
  }
}

std::string idLabel(const Account& account) {
  // The sign-in type goes before the network here and in secretLabel: X names its OAuth 1.0a
  // credentials differently from its OAuth 2.0 ones.
  if (storedAuth(account) == ApiAuthKind::oauth1) return "API Key";
  if (account.network == Network::tiktok) return "Client key";
  if (account.network == Network::x) return "Client ID";
  return "App ID";
}

std::string secretLabel(const Account& account) {
  if (storedAuth(account) == ApiAuthKind::oauth1) return "API Key Secret";
  if (account.network == Network::tiktok) return "Client secret";
  if (account.network == Network::x) return "Client secret (confidential apps only)";
  return "App secret";
}

std::string secretPlaceholder(const Account& account) {
  return account.api && account.api->hasClientSecret ? "Stored in the keyring" : "";
}

bool saveVisible(const Account& account, const std::string& clientId,
                 const std::string& clientSecret) {
  // No settings and no identifier both count as empty, so an untouched empty field offers nothing
  // to save, while clearing a stored "abc" does. A stored secret plays no part, as only its
  // presence is known here.
  const std::string stored = account.api ? account.api->clientId.value_or("") : "";
  return clientId != stored || !clientSecret.empty();
}

std::string initialClientId(const Account& account) {
  // A broker's identifier is not the person's own, so the field starts empty rather than offering
  // it for editing.
  if (!account.api || account.api->broker) return {};
  return account.api->clientId.value_or("");
}

std::string oauthCaption(const Account& account) {
  if (storedAuth(account) == ApiAuthKind::oauth1)
    return "Experimental. Checked with X: connecting, reading your posts, text and image posts, "
           "and deleting them. Posts with links are not checked yet.";
  return "Experimental. Not checked with X yet; OAuth 1.0a is.";
}

std::string loginCaption(const Account& account) {
  if (storedAuth(account) == ApiAuthKind::facebookLogin)
    return "Uses your Meta app's App ID and secret and Facebook Login for Business. Your "
           "Instagram professional account must be linked to a Facebook Page you manage. Add the "
           "callback below to Facebook Login for Business > Valid OAuth Redirect URIs.";
  return "Uses the Instagram app ID and secret from your Meta app's Instagram use case (API setup "
         "with Instagram login). Meta may ask you to connect a business portfolio to the app "
         "first; Facebook Login does not need one.";
}

std::optional<std::string> failureLine(const Account& account) {
  if (!account.api || !account.api->lastCheck) return std::nullopt;
  const AccountApiCheck& check = *account.api->lastCheck;
  // A successful check ends here, even if its billing flag is set.
  if (check.outcome == OutcomeClass::ok) return std::nullopt;
  // Billing trouble replaces the network's message with a line that says what to do.
  if (check.billing.value_or(false)) return "Out of credits: add credits in the developer console.";
  return check.message;
}

std::optional<PageRow> pageRow(const Account& account) {
  // An empty list hides the row just like a missing one, as there would be nothing to pick.
  if (!account.api || !account.api->pages || account.api->pages->empty()) return std::nullopt;
  // Instagram has Pages to choose from only through Facebook Login; with any other sign-in type
  // the row stays hidden, even if a list is stored.
  const bool instagram =
      account.network == Network::instagram && account.api->auth == ApiAuthKind::facebookLogin;
  if (account.network != Network::facebook && !instagram) return std::nullopt;
  PageRow row;
  row.title = instagram ? "Instagram account" : "Page";
  if (!account.api->targetId) row.placeholder = instagram ? "Pick an account" : "Pick a Page";
  row.pages = *account.api->pages;
  return row;
}

std::string connectTitle(const Account& account, bool tiktokApp) {
  // A handle authorised earlier takes precedence over the TikTok wording.
  if (account.api && account.api->authorizedHandle) return "Connect Again";
  return tiktokApp ? "Connect with TikTok" : "Connect";
}

bool connectEnabled(const Account& account, bool tiktokApp, bool engineRunning) {
  // The product's app needs no stored identifier, but both ways need the engine.
  return engineRunning && (hasClientId(account) || tiktokApp);
}

// ---- Usage ----

namespace {

struct CounterKind {
  const char* name;
  const char* label;
  bool perAccount;
};

// The names must match the counters' names exactly. The two Meta kinds share a label, and only the
// handle added for the per-account one tells them apart.
constexpr CounterKind kCounters[] = {
    {"x_user_24h", "X posts", true},
    {"x_app_24h", "X posts (whole app)", false},
    {"meta_app_usage", "Meta calls this hour (%)", false},
    {"meta_account_usage", "Meta calls this hour (%)", true},
    {"instagram_posts", "Instagram posts", true},
    {"threads_posts", "Threads posts", true},
    {"threads_replies", "Threads replies", true},
};

// The whole-number part, or "–" for a value that is no finite number within
// the 64-bit range.
std::string whole(double value) {
  // Guards the cast below, which is undefined for NaN, infinity or a value beyond 64 bits. The
  // bound lies just under the largest int64_t, about 9.22e18.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return "\u2013";
  return fmt::format("{}", static_cast<int64_t>(std::trunc(value)));
}

}  // namespace

std::string counterLabel(
    const DeveloperAppCounter& counter,
    const std::function<std::optional<std::string>(const std::string&)>& handle) {
  for (const CounterKind& kind : kCounters) {
    if (counter.name != kind.name) continue;
    std::string label = kind.label;
    // An empty handle function is allowed and must be tested before the call, since calling it
    // would throw. An account that is no longer known leaves the bare label.
    if (kind.perAccount && counter.accountId && handle) {
      if (const auto h = handle(*counter.accountId)) label += " @" + *h;
    }
    return label;
  }
  // A counter of an unlisted kind still shows, under its raw name and without a handle.
  return counter.name;
}

std::string counterValue(const DeveloperAppCounter& counter, const std::string& readAt) {
  // Each number is cut, not rounded, so usage never reads higher than it is: 12.9 of 50 shows as
  // "12 of 50".
  return whole(counter.used) + " of " + whole(counter.limit) + " in " + whole(counter.windowHours) +
         " h, read " + readAt;
}

bool counterWarns(const DeveloperAppCounter& counter) {
  // Compares the raw values, not the cut ones: with a limit of 100, 80 warns and 79 does not. A
  // value shown as a dash for not being finite never warns.
  return std::isfinite(counter.used) && std::isfinite(counter.limit) &&
         counter.used >= 0.8 * counter.limit;
}

std::string accountsText(const DeveloperAppUsage& usage) {
  std::string out;
  for (const DeveloperAppAccount& a : usage.accounts) {
    if (!out.empty()) out += ", ";
    out += "@" + a.handle;
  }
  return out;
}

std::string postsText(const DeveloperAppUsage& usage) {
  return fmt::format("{} in the last 24 hours, {} planned in the next 24", usage.posts24h,
                     usage.planned24h);
}

}  // namespace larkwell::DevApp
