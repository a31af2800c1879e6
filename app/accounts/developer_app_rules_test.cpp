/*
 * Checks the developer-app rules, the order of calls that connects an account, and the wording of
 * relative read times. The rule tests build accounts with small helpers and compare whole texts,
 * so a change of wording must be made here as well. The connection tests use a recorder in place
 * of the real calls and write the callbacks into the same log, which makes their order part of the
 * expectation.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "app/accounts/account_actions.h"
#include "app/accounts/developer_app_rules.h"

namespace larkwell {
namespace {

// Without the second argument the account has no developer-app settings at all, which the rules
// treat differently from settings with empty fields.
Account devAccount(Network network, std::optional<AccountApi> api = std::nullopt) {
  Account a;
  a.id = "acc_1";
  a.network = network;
  a.handle = "bob";
  a.api = std::move(api);
  return a;
}

AccountApi api(std::optional<std::string> clientId = {}, std::optional<ApiAuthKind> auth = {}) {
  AccountApi out;
  out.enabled = true;
  out.clientId = std::move(clientId);
  out.auth = auth;
  // Unlike any address the rules would build, so a test can tell a stored address from a derived
  // one.
  out.redirectUri = "https://stored.example/callback";
  return out;
}

// The two flags are easy to swap at a call: loopback picks the form of the callback address,
// secret tells whether the adapter demands one.
AdapterApiInfo facts(bool loopback, bool secret) {
  AdapterApiInfo info;
  info.loopbackRedirect = loopback;
  info.secretRequired = secret;
  return info;
}

TEST(DeveloperApp, CallbackAddressFallsBackFromTheStoredOneToTheAdapterFacts) {
  // Without developer-app settings and without adapter facts: the loopback form.
  EXPECT_EQ(DevApp::redirect(devAccount(Network::instagram), std::nullopt),
            "http://127.0.0.1:53682/oauth/instagram/callback");
  EXPECT_EQ(DevApp::redirect(devAccount(Network::threads), facts(false, true)),
            "https://localhost:53682/oauth/threads/callback");
  EXPECT_EQ(DevApp::redirect(devAccount(Network::x), facts(true, false)),
            "http://127.0.0.1:53682/oauth/x/callback");
  // The stored address wins although the facts ask for the loopback form.
  EXPECT_EQ(DevApp::redirect(devAccount(Network::x, api()), facts(true, false)),
            "https://stored.example/callback");
}

TEST(DeveloperApp, PricesUseAPointWhateverTheLocale) {
  AdapterApiInfo info = facts(true, false);
  info.price = AdapterApiPrice{0.01, 0.2, "test", "2026-01-01"};
  const char* before = std::setlocale(LC_ALL, nullptr);
  // Copied into a string, because a later setlocale call may overwrite the text behind the
  // returned pointer.
  const std::string saved = before ? before : "C";
  // If this locale is not installed, the call changes nothing and the checks run under the old
  // one.
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // where available; a comma locale
  EXPECT_EQ(DevApp::priceRow(info), "$0.010, $0.20 with a link");
  EXPECT_EQ(DevApp::priceTitle(info), "$0.010 a post, $0.20 with a link");
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECTs, which do not return early and so cannot skip this.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(DevApp::priceRow(facts(true, false)), "");
}

TEST(DeveloperApp, FieldLabelsAndSecretByNetworkAndSignInType) {
  struct Row {
    Account account;
    std::optional<AdapterApiInfo> info;
    std::string id, secret;
    bool secretShown;
  };
  // The first row has facts that require no secret, yet OAuth 1.0a needs one; the second shows X's
  // optional field. TikTok and Threads hide the field on the facts' word, and Facebook without
  // facts falls back to needing it.
  const Row rows[] = {
      {devAccount(Network::x, api({}, ApiAuthKind::oauth1)), facts(true, false), "API Key",
       "API Key Secret", true},
      {devAccount(Network::x, api()), facts(true, false), "Client ID",
       "Client secret (confidential apps only)", true},
      {devAccount(Network::tiktok, api()), facts(false, false), "Client key", "Client secret",
       false},
      {devAccount(Network::threads, api()), facts(false, false), "App ID", "App secret", false},
      {devAccount(Network::facebook, api()), std::nullopt, "App ID", "App secret", true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DevApp::idLabel(r.account), r.id);
    EXPECT_EQ(DevApp::secretLabel(r.account), r.secret);
    EXPECT_EQ(DevApp::showSecretField(r.account, r.info), r.secretShown) << r.id;
  }
  AccountApi stored = api("abc");
  stored.hasClientSecret = true;
  EXPECT_EQ(DevApp::secretPlaceholder(devAccount(Network::x, stored)), "Stored in the keyring");
  // Nothing has changed against the stored "abc", and a secret already stored is no reason to
  // save.
  EXPECT_FALSE(DevApp::saveVisible(devAccount(Network::x, stored), "abc", ""));
  EXPECT_TRUE(DevApp::saveVisible(devAccount(Network::x, stored), "abc", "s3cret"));
  // No settings count as an empty stored identifier, so "abc" is a change and an empty field is
  // not.
  EXPECT_TRUE(DevApp::saveVisible(devAccount(Network::x), "abc", ""));
  EXPECT_FALSE(DevApp::saveVisible(devAccount(Network::x), "", ""));
}

TEST(DeveloperApp, TikTokRowsFollowTheProductsAppAndTheOwnAppChoice) {
  // Has an identifier as well as a broker, to show that the broker decides before the identifier
  // is looked at.
  AccountApi broker = api("larkwell-key");
  broker.broker = "larkwell";
  struct Row {
    const char* what;
    Account account;
    bool available, ownChosen;
    bool tiktokApp, picker;
  };
  // The "own app stored" row differs from the fresh one only in its identifier, which is enough to
  // leave the product's app. The broker row sets both flags against the product's app and still
  // stays on it.
  const Row rows[] = {
      {"fresh, available", devAccount(Network::tiktok), true, false, true, true},
      {"fresh, unavailable", devAccount(Network::tiktok), false, false, false, false},
      {"own app chosen", devAccount(Network::tiktok), true, true, false, true},
      {"own app stored", devAccount(Network::tiktok, api("mine")), true, false, false, true},
      {"through the broker", devAccount(Network::tiktok, broker), false, true, true, true},
      {"not tiktok", devAccount(Network::x), true, false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DevApp::tiktokLarkwellApp(r.account, r.available, r.ownChosen), r.tiktokApp)
        << r.what;
    EXPECT_EQ(DevApp::showModePicker(r.account, r.available), r.picker) << r.what;
  }
  // The broker's identifier stays out of the field, while the person's own one fills it.
  EXPECT_EQ(DevApp::initialClientId(devAccount(Network::tiktok, broker)), "");
  EXPECT_EQ(DevApp::initialClientId(devAccount(Network::tiktok, api("mine"))), "mine");
}

TEST(DeveloperApp, ConnectButtonAndFailureLine) {
  AccountApi authorized = api("id");
  authorized.authorizedHandle = "bob";
  EXPECT_EQ(DevApp::connectTitle(devAccount(Network::x, authorized), false), "Connect Again");
  EXPECT_EQ(DevApp::connectTitle(devAccount(Network::tiktok), true), "Connect with TikTok");
  EXPECT_EQ(DevApp::connectTitle(devAccount(Network::x, api()), false), "Connect");
  // The engine runs, but there is neither an identifier nor the product's app to connect with.
  EXPECT_FALSE(DevApp::connectEnabled(devAccount(Network::x, api()), false, true));
  EXPECT_TRUE(DevApp::connectEnabled(devAccount(Network::x, api("id")), false, true));
  EXPECT_FALSE(DevApp::connectEnabled(devAccount(Network::x, api("id")), false, false));
  // The product's app stands in for the missing identifier.
  EXPECT_TRUE(DevApp::connectEnabled(devAccount(Network::tiktok), true, true));

  AccountApi failed = api("id");
  failed.lastCheck = AccountApiCheck{{}, OutcomeClass::auth, "Token expired.", std::nullopt};
  EXPECT_EQ(DevApp::failureLine(devAccount(Network::x, failed)), "Token expired.");
  // The same failed check now carries the billing flag, and the fixed text replaces "Token
  // expired."
  failed.lastCheck->billing = true;
  EXPECT_EQ(DevApp::failureLine(devAccount(Network::x, failed)),
            "Out of credits: add credits in the developer console.");
  // The billing flag is still set here, so this also shows that a successful outcome wins over it.
  failed.lastCheck->outcome = OutcomeClass::ok;
  EXPECT_EQ(DevApp::failureLine(devAccount(Network::x, failed)), std::nullopt);
}

TEST(DeveloperApp, PageRowOnlyForFacebookAndInstagramThroughFacebookLogin) {
  AccountApi pages = api("id");
  pages.pages = std::vector<ApiPage>{{"p1", "Shop"}, {"p2", "Blog"}};
  const auto facebook = DevApp::pageRow(devAccount(Network::facebook, pages));
  ASSERT_TRUE(facebook);
  EXPECT_EQ(facebook->title, "Page");
  EXPECT_EQ(facebook->placeholder, "Pick a Page");
  // The Page list is there, but no Facebook Login is set, so Instagram shows no row.
  EXPECT_FALSE(DevApp::pageRow(devAccount(Network::instagram, pages)));
  pages.auth = ApiAuthKind::facebookLogin;
  // With a target chosen the placeholder must go away.
  pages.targetId = "p2";
  const auto instagram = DevApp::pageRow(devAccount(Network::instagram, pages));
  ASSERT_TRUE(instagram);
  EXPECT_EQ(instagram->title, "Instagram account");
  EXPECT_EQ(instagram->placeholder, std::nullopt);
}

TEST(DeveloperAppUsage, CounterLabelsValuesAndColour) {
  const auto handles = [](const std::string& id) -> std::optional<std::string> {
    if (id == "acc_1") return "bob";
    return std::nullopt;
  };
  // The window is 24 hours for each counter built here; the tests vary only the name, account, use
  // and limit.
  auto counter = [](std::string name, std::optional<std::string> accountId, double used,
                    double limit) {
    DeveloperAppCounter c;
    c.name = std::move(name);
    c.accountId = std::move(accountId);
    c.used = used;
    c.limit = limit;
    c.windowHours = 24;
    return c;
  };
  // The account is known, but this kind counts for the whole app, so no handle is added.
  EXPECT_EQ(DevApp::counterLabel(counter("x_app_24h", "acc_1", 0, 1), handles),
            "X posts (whole app)");
  EXPECT_EQ(DevApp::counterLabel(counter("meta_account_usage", "acc_1", 0, 1), handles),
            "Meta calls this hour (%) @bob");
  // The lookup knows only "acc_1", so a counter of an unknown account keeps its label without a
  // handle.
  EXPECT_EQ(DevApp::counterLabel(counter("x_user_24h", "acc_gone", 0, 1), handles), "X posts");
  EXPECT_EQ(DevApp::counterLabel(counter("custom_thing", "acc_1", 0, 1), handles), "custom_thing");

  // Exactly 0.8 of the limit already warns; one below does not.
  EXPECT_TRUE(DevApp::counterWarns(counter("x", {}, 80, 100)));
  EXPECT_FALSE(DevApp::counterWarns(counter("x", {}, 79, 100)));
  EXPECT_EQ(DevApp::counterValue(counter("x", {}, 12.9, 50), "5 minutes ago"),
            "12 of 50 in 24 h, read 5 minutes ago");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both ways to get a dash: NaN is not finite, and 1e30 is finite but does not fit in 64 bits.
  EXPECT_EQ(DevApp::counterValue(counter("x", {}, nan, 1e30), "now"),
            "\u2013 of \u2013 in 24 h, read now");
  EXPECT_FALSE(DevApp::counterWarns(counter("x", {}, nan, 100)));

  DeveloperAppUsage usage;
  usage.accounts = {{"acc_1", "bob"}, {"acc_2", "ann"}};
  usage.posts24h = 3;
  usage.planned24h = 2;
  EXPECT_EQ(DevApp::accountsText(usage), "@bob, @ann");
  EXPECT_EQ(DevApp::postsText(usage), "3 in the last 24 hours, 2 planned in the next 24");
}

// Records the calls in order and answers as told.
class RecordingCalls final : public DeveloperAppCalls {
 public:
  void useLarkwellApp(const std::string& id, bool on) override {
    log.push_back("useLarkwellApp " + id + (on ? " on" : " off"));
  }
  ApiConnectStart connect(const std::string& id) override {
    log.push_back("connect " + id);
    // Thrown after the call is logged, so the log still shows that a connection was tried.
    if (failConnect) throw std::runtime_error("The browser engine is not running.");
    return answer;
  }
  void finish(const AccountsApiFinishParams& p) override {
    // A missing timeout is logged as -1, which keeps it distinct from a real one.
    log.push_back("finish " + p.flowId + " " + std::to_string(p.timeoutSeconds.value_or(-1)) +
                  (p.pastedRedirect ? " pasted" : " listening"));
  }
  std::vector<std::string> log;
  ApiConnectStart answer{"flow_1", "https://auth.example/authorize", false};
  bool failConnect = false;
};

TEST(DeveloperAppConnect, CallSequencesBySwitchAndListening) {
  struct Row {
    bool mustSwitch, listening;
    std::vector<std::string> log;
  };
  // The switch to the product's app comes before connect, and finish follows only when the start
  // says it is listening. Otherwise the sequence ends at "started", with the flow left for a
  // pasted address.
  const Row rows[] = {
      {false,
       false,
       {
           "connect acc_1",
           "started",
       }},
      {true, false, {"useLarkwellApp acc_1 on", "connect acc_1", "started"}},
      {false, true, {"connect acc_1", "started", "finish flow_1 900 listening", "finished"}},
  };
  for (const Row& r : rows) {
    RecordingCalls calls;
    calls.answer.listening = r.listening;
    runConnect(
        calls, "acc_1", r.mustSwitch, DeveloperAppActions::kListenSeconds,
        [&](const ApiConnectStart&) { calls.log.push_back("started"); },
        [&] { calls.log.push_back("finished"); });
    EXPECT_EQ(calls.log, r.log);
  }
  // A failed start stops everything after it.
  RecordingCalls failing;
  failing.failConnect = true;
  bool started = false;
  EXPECT_THROW(
      runConnect(failing, "acc_1", true, 900, [&](const ApiConnectStart&) { started = true; }, {}),
      std::runtime_error);
  EXPECT_FALSE(started);

  // The spaces around the address must survive, as the finish parameters carry the text as it was
  // pasted. The timeout is 60 seconds here, against 900 when listening.
  const auto pasted = pastedFinish("acc_1", {"flow_2", "u", false}, " https://x?code=1 ");
  EXPECT_EQ(pasted.pastedRedirect, " https://x?code=1 ");
  EXPECT_EQ(pasted.timeoutSeconds, 60);
  EXPECT_EQ(pasted.flowId, "flow_2");
}

TEST(DeveloperAppConnect, StateTellsOnlyRealChanges) {
  ConnectionState state;
  int changes = 0;
  state.changed = [&] { ++changes; };
  // Both calls set what a fresh state already holds, so neither may notify.
  state.setPasted("");
  state.setFlow(std::nullopt);
  EXPECT_EQ(changes, 0);
  state.setFlow(ApiConnectStart{"f", "u", false});
  // Equal in every field to the flow just set, so it is no change, even though it is a new object.
  state.setFlow(ApiConnectStart{"f", "u", false});
  EXPECT_TRUE(state.pasteRows());
  // Only the listening flag differs, which is a change: the paste rows go, as the answer now
  // arrives by itself. It is the second notification of the two counted below.
  state.setFlow(ApiConnectStart{"f", "u", true});
  EXPECT_FALSE(state.pasteRows());
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace larkwell

#include "app/accounts/developer_apps_settings.h"
#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

TEST(DeveloperAppUsage, ReadTimesAreRelativeInTheUsersLocale) {
  // Fixes language and time zone for this test, since the expected words depend on them.
  testing::ScopedFormatLocale locale("en_US", "America/New_York");
  // A fixed instant instead of the clock, so the result does not depend on when the test runs.
  const Timestamp now = Timestamp::fromMillis(1772568300000);
  using namespace std::chrono_literals;
  EXPECT_EQ(relativeTime(now - 5min, now), "5 minutes ago");
  // Only the largest unit shows; the extra ten minutes are dropped.
  EXPECT_EQ(relativeTime(now - 3h - 10min, now), "3 hours ago");
  // A full day back reads as a word, not as "24 hours ago".
  EXPECT_EQ(relativeTime(now - 24h, now), "yesterday");
  EXPECT_EQ(relativeTime(now, now), "now");
}

}  // namespace
}  // namespace larkwell
