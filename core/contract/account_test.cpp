/*
 * Checks the JSON form of the account, browser, remote-post and developer-app records, and the
 * arithmetic of RemoteReads. The coding tests decode literal JSON or build a record, then compare
 * the encoded text exactly, so key order, the spelling of enumeration values and the omission of
 * absent optionals are all part of what is checked. Many records are built by position, which ties
 * these tests to the order in which the fields are declared. Malformed input is expected to raise
 * DecodeError when decoded directly and CoreError when it goes through decodeParams.
 */
#include <gtest/gtest.h>

#include "core/contract/account.h"
#include "core/contract/account_browser.h"
#include "core/contract/account_params.h"
#include "core/contract/account_remote.h"
#include "core/contract/contract_test_support.h"
#include "core/contract/developer_app.h"
#include "core/contract/developer_app_check.h"
#include "core/contract/developer_app_params.h"
#include "core/contract/developer_app_usage.h"
#include "core/contract/params.h"

namespace larkwell {
namespace {

using namespace testing;

// ---- Account ----

constexpr const char* kMinimalAccount =
    R"({"createdAt":"2026-11-24T09:30:00.000Z","displayName":"@maker","handle":"maker",)"
    R"("id":"acc_0123456789abcdef0123","methods":[],"network":"x","networkStability":)"
    R"("experimental","rateCaps":{"minSecondsBetweenWrites":60,"postsPerDay":10,)"
    R"("readsPerHour":30},"status":"not_connected"})";

// The literal holds just the non-optional fields, with its keys sorted. Encoding must give back
// the same text, which shows that absent optionals are left out and not written as null.
TEST(AccountCoding, MinimalRecord) {
  const auto account = JSONCoding::decode<Account>(kMinimalAccount);
  EXPECT_EQ(account.status, AccountStatus::notConnected);
  EXPECT_FALSE(account.statusDetail);
  EXPECT_FALSE(account.lastCheckedAt);
  EXPECT_FALSE(account.api);
  // The api record is absent here, and developerAppEnabled reads that as off without touching the
  // optional's value.
  EXPECT_FALSE(developerAppEnabled(account));
  EXPECT_EQ(enc(account), kMinimalAccount);
  EXPECT_EQ(AccountRef::of(account), (AccountRef{"acc_0123456789abcdef0123", Network::x, "maker"}));
  EXPECT_EQ(enc(AccountRef::of(account)),
            R"({"accountId":"acc_0123456789abcdef0123","handle":"maker","network":"x"})");
}

// The nine keys are the non-optional fields of Account. A default in the struct does not stand in
// for a missing key: status starts as notConnected in C++, yet JSON without it is refused.
TEST(AccountCoding, RequiredKeys) {
  for (const char* key : {"methods", "rateCaps", "id", "network", "handle", "displayName", "status",
                          "networkStability", "createdAt"}) {
    // Parsed afresh on each pass, so exactly one key is missing at a time and a failure points to
    // that key.
    auto json = JSONCoding::parse(kMinimalAccount);
    json.erase(key);
    EXPECT_THROW(JSONCoding::fromJson<Account>(json), DecodeError) << key;
  }
  auto bad = JSONCoding::parse(kMinimalAccount);
  // The key is present but its value is not one of the AccountStatus names, so an unknown status
  // is an error and does not fall back to the default.
  bad["status"] = "paused";
  EXPECT_THROW(JSONCoding::fromJson<Account>(bad), DecodeError);
}

// Sets each of the 17 fields of AccountApi, optional ones included. A field added to the record
// should be set here as well, or the full-record test will not cover its encoding.
AccountApi fullApi() {
  AccountApi api;
  api.enabled = true;
  api.auth = ApiAuthKind::facebookLogin;
  api.clientId = "1234567890";
  api.hasClientSecret = true;
  api.redirectUri = "https://localhost:53682/oauth/instagram/callback";
  api.authorizedHandle = "maker";
  api.authorizedUserId = "u1";
  api.scopes = {"instagram_basic"};
  api.accountType = "page";
  api.targetId = "p1";
  api.pages = std::vector<ApiPage>{{"p1", "Maker Page"}};
  api.tokenExpiresAt = at("2027-01-01T00:00:00.000Z");
  api.connectedAt = at("2026-11-24T09:30:00.000Z");
  // Filled by position: at, outcome, message, billing. Setting billing matters, because an unset
  // one would vanish from the JSON expected below.
  api.lastCheck =
      AccountApiCheck{at("2026-11-24T09:31:00.000Z"), OutcomeClass::auth, "Token expired", true};
  api.postsMade = 4;
  api.priceAcknowledgedAt = at("2026-11-24T09:32:00.000Z");
  api.broker = "https://api.example/v1/tiktok";
  return api;
}

// Starts from the minimal record and fills in the optional parts, so this test and the minimal one
// cover the two ends of what an account can hold.
TEST(AccountCoding, FullRecordWithDeveloperApp) {
  auto account = JSONCoding::decode<Account>(kMinimalAccount);
  account.network = Network::instagram;
  account.status = AccountStatus::needsYou;
  account.statusDetail = "Paused: blocked";
  account.lastCheckedAt = at("2026-11-24T10:00:00.000Z");
  account.methods = {MethodState{ConnectionMethod::officialApi,
                                 Stability::experimental,
                                 true,
                                 {AdapterOperation::publish},
                                 std::vector{AdapterOperation::publish},
                                 "Your own developer app (Settings > Accounts > Developer app)"}};
  account.api = fullApi();
  EXPECT_TRUE(developerAppEnabled(account));
  const auto json = JSONCoding::toJson(account);
  // One key for each field of AccountApi. The count drops if a field is unset or missing from its
  // LW_RECORD list, and has to be raised when a field is added and set in fullApi.
  EXPECT_EQ(json["api"].size(), 17u);
  EXPECT_EQ(JSONCoding::dump(json["api"]["lastCheck"]),
            R"({"at":"2026-11-24T09:31:00.000Z","billing":true,"message":"Token expired",)"
            R"("outcome":"auth"})");
  // Enumeration names are camel case in C++ and snake case in JSON: facebookLogin becomes
  // facebook_login, and needsYou below becomes needs_you.
  EXPECT_EQ(json["api"]["auth"], "facebook_login");
  EXPECT_EQ(json["status"], "needs_you");
  expectRoundTrip(account);
}

// Five fields of AccountApi are required and the other twelve are optional. Even values equal to
// the C++ defaults, such as enabled false or postsMade 0, have to be present.
TEST(AccountApiCoding, RequiredAndOptionalKeys) {
  const std::string minimal =
      R"({"enabled":false,"hasClientSecret":false,"postsMade":0,)"
      R"("redirectUri":"http://127.0.0.1:53682/oauth/x/callback","scopes":[]})";
  const auto api = JSONCoding::decode<AccountApi>(minimal);
  // An absent auth stays absent after decoding. Its meaning of OAuth 2.0 is left to the code that
  // reads the record, so encoding does not add a key that was not there.
  EXPECT_FALSE(api.auth);
  EXPECT_EQ(enc(api), minimal);
  for (const char* key : {"postsMade", "scopes", "redirectUri", "hasClientSecret", "enabled"}) {
    auto json = JSONCoding::parse(minimal);
    json.erase(key);
    EXPECT_THROW(JSONCoding::fromJson<AccountApi>(json), DecodeError) << key;
  }
  // The three required keys are present, so what is wrong here is the outcome: "expired" is not an
  // accepted value.
  EXPECT_THROW(JSONCoding::decode<AccountApiCheck>(
                   R"({"at":"2026-11-24T09:31:00Z","outcome":"expired","message":"m"})"),
               DecodeError);
}

// ---- Browsers, sessions and remote reads ----

TEST(BrowserAndSession, Coding) {
  const auto browser =
      JSONCoding::decode<BrowserInfo>(R"({"family":"brave","name":"Brave","path":"/b"})");
  EXPECT_FALSE(browser.version);
  // The families form a closed list. A browser outside it is refused, not mapped to custom.
  EXPECT_THROW(JSONCoding::decode<BrowserInfo>(R"({"family":"safari","name":"S","path":"/s"})"),
               DecodeError);

  const auto session =
      JSONCoding::decode<SessionCheckResult>(R"({"state":"signed_out","detail":"Logged out"})");
  EXPECT_EQ(session.state, SessionState::signedOut);
  EXPECT_FALSE(session.method);
  // The order is state, detail, method, while the JSON expected below is sorted by key and so
  // begins with detail.
  const SessionCheckResult full{SessionState::needsYou, "Security check", ConnectionMethod::webUi};
  EXPECT_EQ(enc(full), R"({"detail":"Security check","method":"web_ui","state":"needs_you"})");
  // detail is a plain string, not an optional, so a signed-in answer must carry it too.
  EXPECT_THROW(JSONCoding::decode<SessionCheckResult>(R"({"state":"signed_in"})"), DecodeError);
}

// remoteId and text are the only required keys of a post. An empty text is accepted and written
// back, while a missing text is an error.
TEST(RemoteReadsCoding, MinimalAndFull) {
  const auto post = JSONCoding::decode<RemotePost>(R"({"remoteId":"1","text":""})");
  EXPECT_EQ(enc(post), R"({"remoteId":"1","text":""})");
  EXPECT_THROW(JSONCoding::decode<RemotePost>(R"({"remoteId":"1"})"), DecodeError);

  // A zero and a false are values, not absences: saves 0 and repost false both appear in the
  // expected JSON. The five metrics stand in the order views, likes, replies, reposts, saves.
  RemotePost full{"9",
                  "https://x.com/m/status/9",
                  "Hi",
                  at("2026-11-20T10:00:00.000Z"),
                  at("2026-11-30T10:00:00.000Z"),
                  PostMetrics{100, 5, 1, 2, 0},
                  PostFormat::carousel,
                  true,
                  false};
  EXPECT_EQ(enc(full),
            R"({"format":"carousel","metrics":{"likes":5,"replies":1,"reposts":2,"saves":0,)"
            R"("views":100},"pinned":true,"postedAt":"2026-11-20T10:00:00.000Z","remoteId":"9",)"
            R"("repost":false,"scheduledFor":"2026-11-30T10:00:00.000Z","text":"Hi",)"
            R"("url":"https://x.com/m/status/9"})");
  expectRoundTrip(full);

  // The handle alone makes a valid profile; the counts stay absent instead of becoming 0, so
  // unknown and zero remain distinct.
  const auto profile = JSONCoding::decode<RemoteProfile>(R"({"handle":"maker"})");
  EXPECT_EQ(enc(profile), R"({"handle":"maker"})");
  expectRoundTrip(RemoteProfile{"maker", "Maker", "https://x.com/maker", 10, 20, 30});
}

// Builds a post with a publication time and, on request, metrics and flags. Metrics stay absent
// when both numbers are missing, and pinned and repost are set only when true, so ordinary posts
// also exercise the value_or(false) path in counts.
RemotePost dated(const char* when, std::optional<int64_t> views, std::optional<int64_t> likes,
                 bool pinned = false, bool repost = false) {
  RemotePost p;
  p.remoteId = when;
  p.postedAt = at(when);
  if (views || likes) p.metrics = PostMetrics{views, likes, {}, {}, {}};
  if (pinned) p.pinned = true;
  if (repost) p.repost = true;
  return p;
}

// Three of the six posts contribute. The pinned post and the repost are filtered out, and the last
// has no metrics; their 999999 views would move the median if the filter let them in.
TEST(RemoteReads, BaselineIsTheMedianOfCountedPosts) {
  const std::vector<RemotePost> posts = {
      dated("2026-11-01T00:00:00Z", 100, 1),
      dated("2026-11-02T00:00:00Z", 300, 3),
      dated("2026-11-03T00:00:00Z", std::nullopt, 50),        // no views: likes stand in
      dated("2026-11-04T00:00:00Z", 999999, 9, true),         // pinned
      dated("2026-11-05T00:00:00Z", 999999, 9, false, true),  // repost
      dated("2026-11-06T00:00:00Z", std::nullopt, std::nullopt),
  };
  // Sorted, the values are 50, 100, 300, and index 3 / 2 = 1 picks 100.
  EXPECT_EQ(RemoteReads::baseline(posts, true), 100.0);  // median of 100, 300, 50
  EXPECT_EQ(RemoteReads::baseline(posts, false), 3.0);   // median of 1, 3, 50
  // Two values take the even branch: mid is 1, so the result is (10 + 20) / 2 = 15. In likes mode
  // the same posts give two zeros.
  const std::vector<RemotePost> even = {dated("2026-11-01T00:00:00Z", 10, 0),
                                        dated("2026-11-02T00:00:00Z", 20, 0)};
  EXPECT_EQ(RemoteReads::baseline(even, true), 15.0);
  EXPECT_FALSE(RemoteReads::baseline(even, false));  // median 0 is not above 0
  EXPECT_FALSE(RemoteReads::baseline({}, true));
  // The only post is pinned, so nothing is left after filtering and the result is the same as for
  // an empty list.
  EXPECT_FALSE(RemoteReads::baseline({dated("2026-11-01T00:00:00Z", 5, 5, true)}, true));
}

TEST(RemoteReads, PostsPerWeek) {
  // One gap in one hour. Without the one-day floor the rate would be 1 / (1/24) * 7 = 168.
  EXPECT_EQ(RemoteReads::postsPerWeek(
                {dated("2026-11-01T00:00:00Z", {}, {}), dated("2026-11-01T01:00:00Z", {}, {})}),
            7.0);  // the span counts as at least one day
  // The dates are out of order on purpose of the check: the span comes from the earliest and
  // latest times, not from the first and last elements. Counting the pinned post would give 3 / 19
  // * 7, or 1.1.
  EXPECT_EQ(
      RemoteReads::postsPerWeek(
          {dated("2026-11-10T00:00:00Z", {}, {}), dated("2026-11-01T00:00:00Z", {}, {}),
           dated("2026-11-04T00:00:00Z", {}, {}), dated("2026-11-20T00:00:00Z", {}, {}, true)}),
      1.6);  // 2 / 9 days * 7 = 1.555…
  // Only the number of posts and the outer dates matter; how the two middle posts are spaced has
  // no effect.
  EXPECT_EQ(RemoteReads::postsPerWeek(
                {dated("2026-11-01T00:00:00Z", {}, {}), dated("2026-11-15T00:00:00Z", {}, {}),
                 dated("2026-11-29T00:00:00Z", {}, {}), dated("2026-12-27T00:00:00Z", {}, {})}),
            0.4);  // 3 / 56 days * 7 = 0.375 rounds half away from zero
  RemotePost undated;
  // A post without a time is dropped, which leaves one date and therefore no interval to measure.
  // The repost in the next check is dropped with the same effect.
  EXPECT_FALSE(RemoteReads::postsPerWeek({dated("2026-11-01T00:00:00Z", {}, {}), undated}));
  EXPECT_FALSE(RemoteReads::postsPerWeek(
      {dated("2026-11-01T00:00:00Z", {}, {}), dated("2026-11-02T00:00:00Z", {}, {}, false, true)}));
}

// ---- Account method parameters ----

TEST(AccountParams, ListParamsAcceptAnything) {
  // One sample each of null, array, number, object and string. Unknown keys are ignored too, and
  // what was passed never shows up in the encoded form.
  for (const char* json : {"null", "[]", "3", R"({"unrelated":true})", R"("x")"}) {
    const auto p = decodeParams<AccountsListParams>(json, "accounts.list");
    EXPECT_EQ(enc(p), "{}") << json;
  }
}

TEST(AccountParams, DecodingErrorsNameTheField) {
  try {
    decodeParams<AccountsAddParams>(R"({"network":"x"})", "accounts.add");
    // Needed because a call that does not throw would skip the handler, and the test would then
    // pass without checking anything.
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.code(), RpcErrorCode::invalidParams);
    // Looks only for the field name inside the message, so the rest of the wording may change
    // freely.
    EXPECT_NE(e.message().find("handle"), std::string::npos) << e.message();
  }
  // The accepted spelling is "devto", as the next check shows; the site's dotted name is refused.
  EXPECT_THROW(
      decodeParams<AccountsAddParams>(R"({"network":"dev.to","handle":"a"})", "accounts.add"),
      CoreError);
  EXPECT_EQ(decodeParams<AccountsAddParams>(R"({"network":"devto","handle":"a"})", "accounts.add"),
            (AccountsAddParams{Network::devto, "a"}));
}

TEST(AccountParams, ResultsAndOptionalKeys) {
  // An absent limit stays out of the JSON. The default of 10 is not filled in by the coding.
  EXPECT_EQ(enc(AccountsLatestPostsParams{"acc_1", std::nullopt}), R"({"accountId":"acc_1"})");
  EXPECT_EQ(JSONCoding::decode<AccountsLatestPostsParams>(R"({"accountId":"a","limit":3})").limit,
            3);
  // An absent profile is omitted, but an empty list of posts is still written as [], so a reader
  // can rely on that key.
  const AccountsLatestPostsResult noProfile{std::nullopt, {}, at("2026-11-24T09:30:00.000Z")};
  EXPECT_EQ(enc(noProfile), R"({"posts":[],"readAt":"2026-11-24T09:30:00.000Z"})");
  EXPECT_EQ(enc(AccountsRemoveResult{true}), R"({"ok":true})");
  EXPECT_EQ(enc(AccountsRequestSignInResult{true}), R"({"ok":true})");
  // RateCaps is filled as postsPerDay 5, readsPerHour 10, minSecondsBetweenWrites 600. The sorted
  // output lists them in another order, which makes swapped fields visible.
  EXPECT_EQ(enc(AccountsUpdateRateCapsParams{"a", RateCaps{5, 10, 600}}),
            R"({"accountId":"a","rateCaps":{"minSecondsBetweenWrites":600,"postsPerDay":5,)"
            R"("readsPerHour":10}})");
  // Rate caps are a required part of the request; the account id alone does not mean "leave them
  // as they are".
  EXPECT_THROW(JSONCoding::decode<AccountsUpdateRateCapsParams>(R"({"accountId":"a"})"),
               DecodeError);
  EXPECT_EQ(enc(AccountsListResult{}), R"({"items":[]})");
}

// ---- Developer-app values ----

TEST(DeveloperAppValues, TokensAndIdentity) {
  // By position: access token, refresh token, expiry, scopes, token secret. Only the access token
  // and the scopes are required, and the scopes are written even when empty.
  const ApiTokens empty{"a", std::nullopt, std::nullopt, {}, std::nullopt};
  EXPECT_EQ(enc(empty), R"({"accessToken":"a","scopes":[]})");
  EXPECT_THROW(JSONCoding::decode<ApiTokens>(R"({"accessToken":"a"})"), DecodeError);
  const ApiTokens full{"a", "r", at("2026-12-01T00:00:00.000Z"), {"tweet.write"}, "ts"};
  EXPECT_EQ(enc(full), R"({"accessToken":"a","expiresAt":"2026-12-01T00:00:00.000Z",)"
                       R"("refreshToken":"r","scopes":["tweet.write"],"tokenSecret":"ts"})");
  // The token set is nested under its own key, with the target's token beside it and not inside
  // it.
  EXPECT_EQ(enc(StoredApiTokens{empty, "pt"}),
            R"({"targetToken":"pt","tokens":{"accessToken":"a","scopes":[]}})");
  EXPECT_EQ(enc(ApiIdentity{"u", "h", {}, {}, {}, {}}), R"({"handle":"h","userId":"u"})");
  EXPECT_THROW(JSONCoding::decode<ApiApp>(R"({"network":"fixture","clientId":"c",)"
                                          R"("redirectUri":"r"})"),
               DecodeError);
  EXPECT_EQ(enc(ApiConnectStart{"f", "https://a", false}),
            R"({"authorizeUrl":"https://a","flowId":"f","listening":false})");
  std::vector<std::string> kinds;
  // Compares the whole list in order, so adding, renaming or moving a kind fails here. The strings
  // are the form used in JSON, where a change would affect stored records.
  for (auto k : allCases<ApiAuthKind>()) kinds.push_back(wireString(k));
  EXPECT_EQ(kinds, (std::vector<std::string>{"oauth2", "oauth1", "app_password", "api_key",
                                             "facebook_login"}));
}

TEST(DeveloperAppValues, RedirectAddressesAndSecretKeys) {
  EXPECT_EQ(DeveloperApp::redirectUri(ApiNetwork::x, true),
            "http://127.0.0.1:53682/oauth/x/callback");
  EXPECT_EQ(DeveloperApp::redirectUri(ApiNetwork::devto, false),
            "https://localhost:53682/oauth/devto/callback");
  // Both keys begin with the account id and differ in their suffix, so the two entries of one
  // account do not collide.
  EXPECT_EQ(DeveloperApp::clientSecretKey("acc_1"), "acc_1.client-secret");
  EXPECT_EQ(DeveloperApp::tokensKey("acc_1"), "acc_1.tokens");
}

TEST(DeveloperAppCheck, MinimalAndFull) {
  // An empty steps list is written as [], while the three optional parts after it are omitted.
  ApiCheckResult r{"acc_1", Network::facebook, ApiCheckMode::browserProfile, false, {}, {}, {}, {}};
  EXPECT_EQ(enc(r), R"({"accountId":"acc_1","mode":"browser_profile","network":"facebook",)"
                    R"("ready":false,"steps":[]})");
  r.mode = ApiCheckMode::developerApp;
  // One step has a detail and the other has none, so the expected JSON shows the key both present
  // and left out. Steps keep the order they were given in.
  r.steps = {ApiCheckStep{ApiCheckStepId::accountType, "Page picked", false, "Pick the Page"},
             ApiCheckStep{ApiCheckStepId::apiReachable, "The API answers", true, std::nullopt}};
  r.next = "Pick the Page";
  r.redirectUri = "https://localhost:53682/oauth/facebook/callback";
  // By position: price per post, price per post with a link, posts made, acknowledged, source.
  r.price = ApiPriceState{0.01, 0.2, 3, true, "pricing"};
  EXPECT_EQ(enc(r),
            R"({"accountId":"acc_1","mode":"developer_app","network":"facebook","next":)"
            R"("Pick the Page","price":{"acknowledged":true,"postsMade":3,"source":"pricing",)"
            R"("usdPerPost":0.01,"usdPerPostWithLink":0.2},"ready":false,"redirectUri":)"
            R"("https://localhost:53682/oauth/facebook/callback","steps":[{"detail":)"
            R"("Pick the Page","done":false,"id":"account_type","title":"Page picked"},)"
            R"({"done":true,"id":"api_reachable","title":"The API answers"}]})");
  expectRoundTrip(r);
  std::vector<std::string> ids;
  for (auto s : allCases<ApiCheckStepId>()) ids.push_back(wireString(s));
  EXPECT_EQ(ids, (std::vector<std::string>{"app_fields", "authorized", "scopes", "account_type",
                                           "api_reachable"}));
}

TEST(DeveloperAppParams, PartialUpdatesKeepAbsentKeysOut) {
  // Only accountId is required. Keys that were not sent stay out of the encoded form, so a partial
  // update does not turn into explicit values for the other settings.
  const auto only =
      decodeParams<AccountsApiConfigureParams>(R"({"accountId":"a"})", "accounts.apiConfigure");
  EXPECT_EQ(enc(only), R"({"accountId":"a"})");
  const auto full = decodeParams<AccountsApiConfigureParams>(
      R"({"accountId":"a","enabled":true,"auth":"oauth1","clientId":" id ",)"
      R"("clientSecret":"","targetId":""})",
      "accounts.apiConfigure");
  EXPECT_EQ(full.auth, ApiAuthKind::oauth1);
  EXPECT_EQ(full.clientSecret, "");
  expectRoundTrip(full);
  EXPECT_THROW(decodeParams<AccountsApiConfigureParams>(R"({"accountId":"a","auth":"oauth3"})",
                                                        "accounts.apiConfigure"),
               CoreError);
  // For this method the account id by itself is not enough, unlike for accounts.apiConfigure
  // above.
  EXPECT_THROW(decodeParams<AccountsApiUseLarkwellAppParams>(R"({"accountId":"a"})",
                                                             "accounts.apiUseLarkwellApp"),
               CoreError);
  // Both trailing optionals are absent here and present in the next check: the pasted redirect,
  // then the timeout in seconds.
  EXPECT_EQ(enc(AccountsApiFinishParams{"a", "f", std::nullopt, std::nullopt}),
            R"({"accountId":"a","flowId":"f"})");
  EXPECT_EQ(enc(AccountsApiFinishParams{"a", "f", "https://r", 60}),
            R"({"accountId":"a","flowId":"f","pastedRedirect":"https://r","timeoutSeconds":60})");
  EXPECT_EQ(enc(AccountsApiCheckParams{"a", true}), R"({"accountId":"a","live":true})");
}

// ---- Developer-app usage ----

TEST(DeveloperAppUsageCoding, MinimalAndFull) {
  EXPECT_EQ(enc(AppsListResult{}), R"({"items":[]})");
  // Like the parameters of accounts.list, these accept null and encode as an empty object.
  EXPECT_EQ(enc(JSONCoding::decode<AppsListParams>("null")), "{}");
  DeveloperAppUsage usage;
  usage.network = Network::threads;
  // The escape here and the literal character in the raw string below are the same code point, so
  // the encoder must write it as UTF-8 and not as an escape sequence.
  usage.app = "Meta app \u2026abcdef";
  usage.accounts = {{"acc_1", "maker"}};
  usage.posts24h = 2;
  usage.planned24h = 1;
  // The numbers are used 12.5, limit 100 and windowHours 1. The two absent optionals leave no key
  // in the JSON, and used keeps its fraction.
  usage.counters = {DeveloperAppCounter{"meta_app_usage", "meta_app_usage",
                                        DeveloperAppCounterScope::app, std::nullopt, 12.5, 100, 1,
                                        at("2026-11-24T09:00:00.000Z"), std::nullopt}};
  usage.blocks = {DeveloperAppBlock{DeveloperAppBlockScope::account, "acc_1",
                                    at("2026-11-24T12:00:00.000Z"), "Rate limited"}};
  EXPECT_EQ(enc(usage),
            R"({"accounts":[{"accountId":"acc_1","handle":"maker"}],"app":"Meta app …abcdef",)"
            R"("blocks":[{"accountId":"acc_1","reason":"Rate limited","scope":"account",)"
            R"("until":"2026-11-24T12:00:00.000Z"}],"counters":[{"at":)"
            R"("2026-11-24T09:00:00.000Z","label":"meta_app_usage","limit":100,"name":)"
            R"("meta_app_usage","scope":"app","used":12.5,"windowHours":1}],"network":"threads",)"
            R"("planned24h":1,"posts24h":2})");
  expectRoundTrip(usage);
  // The time and the reason are present, so the refusal is about "device", which is not a block
  // scope.
  EXPECT_THROW(JSONCoding::decode<DeveloperAppBlock>(
                   R"({"scope":"device","until":"2026-11-24T12:00:00Z","reason":"r"})"),
               DecodeError);
  // An enumeration can be decoded on its own from a bare JSON string, and an unknown name is
  // refused there just as it is inside a record.
  EXPECT_THROW(JSONCoding::decode<DeveloperAppCounterScope>(R"("network")"), DecodeError);
}

}  // namespace
}  // namespace larkwell
